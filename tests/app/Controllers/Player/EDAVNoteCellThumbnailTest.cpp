// An audio/video note row's thumbnail from the resolver: the cached picture at once, else one asked
// for and shown only while the row still shows that note. Search's table answers its rows this way.

#include "../Notes/NotesStoreFixture.h"
#include "TestImages.h"

#include "CloudSync/AEAnnotationThumbnailAttachmentResolver.h"
#include "Controllers/Notes/EDNoteCellData.h"
#include "Controllers/Player/EDAVNoteCell.h"
#include "Controllers/Search/EDSearchTableViewController.h"

#include <atomic>

using namespace lumora::test;

namespace {

// Answers each still frame with a picture whose width is the asked second, and keeps sight of
// the last one: once nothing holds it, whoever was given it has let it go.
class SecondsWidePlayer : public QVAVPlayer {
public:
  UIImagePtr stillFrameAt(double seconds, CGSize, CGFloat) override {
    auto image = UIImage::imageWithData(solidPNG(int(seconds), 4, Qt::red));
    std::lock_guard lock(mutex);
    last = image;
    ++asked;
    return image;
  }
  bool lastLetGo() {
    std::lock_guard lock(mutex);
    return asked > 0 && last.expired();
  }
  std::mutex mutex;
  std::weak_ptr<UIImage> last;
  std::atomic<int> asked{0};
};

class EDAVNoteCellThumbnailTest : public NotesStoreTest {
protected:
  void SetUp() override {
    NotesStoreTest::SetUp();
    cache = QVImageCache::initWithIdentifier(QStringLiteral("thumbs"), dataDir(), 1u << 20);
    resolver = AEAnnotationThumbnailAttachmentResolver::initWithImageCache(cache, nullptr, player);
    resolver->setAnnotationProvider(provider);
  }
  void TearDown() override {
    waitForOtherThreads();
    advance(0);
    resolver.reset();
    NotesStoreTest::TearDown();
  }
  AEAnnotationPtr videoNote(double seconds) {
    auto a = AEAnnotation::insertAnnotationWithAssetID(QStringLiteral("video-1"), kAEAnnotationCreatorIdentifierLumoraAV,
                                                       {}, store);
    a->setAVTimeStamp(seconds);
    NSErrorPtr error;
    EXPECT_TRUE(store->save(&error));
    return a;
  }
  std::shared_ptr<EDAVNoteCell> rowShowing(const AEAnnotationPtr &note) {
    auto cell = EDTableViewCell::make<EDAVNoteCell>();
    show(cell, note);
    return cell;
  }
  void show(const std::shared_ptr<EDAVNoteCell> &cell, const AEAnnotationPtr &note) {
    auto data = std::make_shared<EDNoteCellData>(note, 0);
    data->setCourse(course);
    cell->setData(data);
  }
  static int shownWidth(const std::shared_ptr<EDAVNoteCell> &cell) {
    const auto image = cell->thumbnailView()->image();
    return image ? int(image->size().width) : 0;
  }

  std::shared_ptr<SecondsWidePlayer> player = std::make_shared<SecondsWidePlayer>();
  QVImageCachePtr cache;
  std::shared_ptr<AEAnnotationThumbnailAttachmentResolver> resolver;
};

TEST_F(EDAVNoteCellThumbnailTest, AskedThenCachedAndALateAnswerForAnotherNoteIsDropped) {
  const auto first = videoNote(12), second = videoNote(30);

  const auto row = rowShowing(first);
  row->showThumbnailFromResolver(resolver, first);
  ASSERT_TRUE(runUntil([&] { return shownWidth(row) == 12; }, 0));
  EXPECT_EQ(player->asked.load(), 1);

  // A second row of the same note takes the cached picture at once, without asking again.
  const auto again = rowShowing(first);
  again->showThumbnailFromResolver(resolver, first);
  EXPECT_EQ(shownWidth(again), 12);

  // A row that already has a picture keeps it and asks nothing.
  show(again, second);
  again->showThumbnailFromResolver(resolver, second);
  EXPECT_EQ(shownWidth(again), 12);
  EXPECT_EQ(player->asked.load(), 1);

  // The row is given the other note before the answer lands. Without a cache only the answer's
  // main-queue step holds the picture, so its release says that step has run.
  const auto uncached = AEAnnotationThumbnailAttachmentResolver::initWithImageCache(nullptr, nullptr, player);
  const auto reused = rowShowing(second);
  reused->showThumbnailFromResolver(uncached, second);
  show(reused, first);
  ASSERT_TRUE(runUntil([&] { return player->asked.load() == 2 && player->lastLetGo(); }, 0));
  EXPECT_EQ(shownWidth(reused), 0) << "the answer for a note the row no longer shows";
}

TEST_F(EDAVNoteCellThumbnailTest, SearchsTableAnswersItsRowsFromItsOwnResolver) {
  const auto table = EDSearchTableViewController::make();
  EXPECT_FALSE(table->thumbnailResolver());
  (void)table->view();
  ASSERT_TRUE(table->thumbnailResolver());
  EXPECT_EQ(table->thumbnailResolver()->annotationProvider(), provider);

  // Its resolver reads the material manager's cache: a picture put there shows at once.
  const auto note = videoNote(7);
  const auto manager = EDMaterialManager::sharedInstance();
  ASSERT_TRUE(manager && manager->imageCache());
  const auto key = AEAnnotationThumbnailAttachmentResolver::thumbnailAttachmentInfoForAnnotation(note)->key();
  manager->imageCache()->setImage(UIImage::imageWithData(solidPNG(7, 4, Qt::blue)), key);
  const auto row = rowShowing(note);
  table->thumbnailForNote(row.get(), note);
  EXPECT_EQ(shownWidth(row), 7);
}

} // namespace
