// The uploads list: a row per queued upload with its typed name, author and picture, the progress
// words from the task's sent bytes as the upload runs, a cancelled row kept as "Canceled", Cancel
// All emptying the list, and the size text's units.

#include "UploadScreensTest.h"
#include "../../../../platform/QuartzCore/GoldenImage.h"

#include "Controllers/Teacher/Import/EDUploadTasksTableViewController.h"

#include "UIKit/UINavigationController.h"

#include <QBuffer>
#include <QImage>

using namespace lumora::test;

namespace {
struct EDUploadTasksListTest_Delegate : EDUploadTasksTableViewControllerDelegate {
  QStringList heard;
  void didCancelUpload() override { heard.append(QStringLiteral("cancel")); }
  void didCancelAllUploads() override { heard.append(QStringLiteral("all")); }
};
} // namespace

class EDUploadTasksListTest : public UploadScreensTest {
protected:
  LMRUploadTaskPtr queue(const QString &name, const QString &author, bool withPicture) {
    QImage picture(65, 65, QImage::Format_RGB32);
    picture.fill(QColor(0x55, 0x77, 0xAA));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    auto request = std::make_shared<LMRUploadMaterialRequest>(png, name + ".png", LMRUploadContentTypePNG, false);
    auto metadata = std::make_shared<EDMediaUploadMaterial>();
    metadata->setName(name);
    metadata->setAuthor(author);
    if (withPicture) metadata->setImage(UIImage::imageWithData(png));
    request->setPreUploadMetadata(metadata);
    return LMRUploadManager::sharedInstance()->addUploadMaterialTask(request);
  }
  void showList() {
    list = std::make_shared<EDUploadTasksTableViewController>();
    list->setDelegate(listener);
    auto navigation = std::make_shared<UINavigationController>(list);
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 540, 620));
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    settle();
  }
  std::shared_ptr<EDUploadTasksCell> row(NSInteger index) {
    return std::dynamic_pointer_cast<EDUploadTasksCell>(
        list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(index, 0)));
  }

  std::shared_ptr<EDUploadTasksTableViewController> list;
  std::shared_ptr<EDUploadTasksListTest_Delegate> listener = std::make_shared<EDUploadTasksListTest_Delegate>();
};

// Held in the queue, the rows read "Processing..." with an empty radial progress (an expected
// total of 0 never counts as done); a picture-less upload shows none; cancelling keeps the row as
// "Canceled"; the others finish as "Uploaded"; Cancel All empties the list.
TEST_F(EDUploadTasksListTest, RowsFollowTheirUploads) {
  showList();
  EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0) << "nothing queued: the footer alone";
  EXPECT_EQ(list->cancelAllButton()->titleForState(UIControlStateNormal), "Cancel All Uploads");

  const auto queueOfUploads = LMRUploadManager::sharedInstance()->connectionQueue();
  queueOfUploads->setSuspended(true);
  queue(QStringLiteral("Leaf"), QStringLiteral("Ada"), true);
  queue(QStringLiteral("Handed over"), QStringLiteral(""), false);
  queue(QStringLiteral("Stem"), QStringLiteral("Grace"), true);
  list->viewWillAppear(false);
  settle();
  ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 3);
  EXPECT_EQ(row(0)->uploadTitle()->text(), "Leaf");
  EXPECT_EQ(row(0)->uploadAuthor()->text(), "Ada");
  EXPECT_TRUE(row(0)->uploadImageView()->image());
  EXPECT_FALSE(row(1)->uploadImageView()->image());
  for (NSInteger i = 0; i < 3; ++i) {
    EXPECT_EQ(row(i)->progressLabel()->text(), "Processing...");
    EXPECT_EQ(row(i)->cancelButton()->progress(), 0.0f);
    EXPECT_FALSE(row(i)->cancelButton()->isHidden());
    EXPECT_TRUE(row(i)->clearButton()->isHidden());
  }
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("uploads-list"), QStringLiteral("teacher")));

  row(1)->didTapCancelButton(row(1)->cancelButton().get());
  settle();
  EXPECT_EQ(listener->heard, QStringList{"cancel"});
  EXPECT_EQ(row(1)->progressLabel()->text(), "Canceled");
  EXPECT_TRUE(row(1)->cancelButton()->isHidden());
  EXPECT_TRUE(row(1)->clearButton()->isHidden());

  queueOfUploads->setSuspended(false);
  ASSERT_TRUE(runUntil([&] { return queueOfUploads->operationCount() == 0; }, 0.1));
  settle();
  for (NSInteger i : {0, 2}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(row(i)->progressLabel()->text(), "Uploaded");
    EXPECT_TRUE(row(i)->uploadComplete());
    EXPECT_TRUE(row(i)->cancelButton()->isHidden());
    EXPECT_FALSE(row(i)->clearButton()->isHidden());
  }
  EXPECT_EQ(row(1)->progressLabel()->text(), "Canceled") << "a cancelled row stays until Cancel All";
  EXPECT_EQ(finishedUploads().size(), 2u);

  list->didTapCancelAll();
  EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0);
  EXPECT_EQ(listener->heard, (QStringList{"cancel", "all"}));
}

// A reused row shows only its new upload's picture and stops following its old task.
TEST_F(EDUploadTasksListTest, AReusedRowForgetsItsUpload) {
  LMRUploadManager::sharedInstance()->connectionQueue()->setSuspended(true);
  const auto task = queue(QStringLiteral("Leaf"), QStringLiteral("Ada"), true);
  auto cell = std::make_shared<EDUploadTasksCell>(UITableViewCellStyleDefault, EDUploadTasksTableViewController::kCellIdentifier);
  cell->uploadImageView()->setImage(task->uploadRequest()->preUploadMetadata()->image());
  cell->setUploadTask(task);
  EXPECT_TRUE(cell->isObserving());
  cell->prepareForReuse();
  EXPECT_FALSE(cell->uploadImageView()->image());
  EXPECT_FALSE(cell->isObserving());
  EXPECT_FALSE(cell->uploadTask());
  LMRUploadManager::sharedInstance()->resetUploadManager();
  LMRUploadManager::sharedInstance()->connectionQueue()->setSuspended(false);
}

// The sent count in the largest unit it exceeds 1024 of; the total in the file style.
TEST(EDUploadTasksCellText, SizesReadInTheirUnits) {
  struct Case {
    double sent;
    long long total;
    const char *text;
  } cases[] = {
      {0, 0, "0.00 bytes of Zero KB"},
      {1024, 4096, "1024.00 bytes of 4 KB"},
      {1025, 4096, "1.00 KB of 4 KB"},
      {1536.0 * 1024, 3000000, "1.50 MB of 3 MB"},
      {5.0 * 1024 * 1024 * 1024, 6000000000LL, "5.00 GB of 6 GB"},
  };
  for (const auto &c : cases) EXPECT_EQ(EDUploadTasksCell::uploadStringTotalBytes(c.sent, c.total), c.text);
}
