#include "../../../platform/QuartzCore/GoldenImage.h"
#include "../../Sync/EDMaterialDownloaderFixture.h"
#include "../LaunchedScreens.h"

#include "Controllers/Courses/EDMaterialCell.h"
#include "Controllers/Courses/EDMaterialDetailViewController.h"
#include "Controllers/Courses/EDMaterialInfoView.h"
#include "Controllers/Courses/EDMaterialPreviewViewController.h"
#include "Controllers/Courses/EDMaterialTableFooter.h"
#include "Controllers/Courses/EDMaterialsViewController.h"
#include "Controllers/Courses/EDQuickLookItem.h"
#include "Controllers/Courses/EDRadialProgress.h"

#include "CoreData/NSSortDescriptor.h"
#include "Model/EDMaterialDocument.h"
#include "QuartzCore/CACompositor.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Tables/EDTableView.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIWindow.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>

using namespace lumora::test;

namespace {

// The fetch the materials page's type browser describes, for the type "all".
class MaterialsTestHost : public EDFetchedResultsControllerSetupDelegate, public EDMaterialsViewControllerDelegate {
public:
  std::weak_ptr<EDMaterialsViewController> list;
  NSManagedObjectContextPtr context;
  int fetches = 0;
  std::vector<NSUInteger> counts;

  NSManagedObjectContextPtr managedObjectContextForController(EDCoreDataTableViewController *) override {
    return context;
  }
  QString entityNameForController(EDCoreDataTableViewController *) override { return EDMaterial::entityName; }
  NSPredicatePtr predicateForController(EDCoreDataTableViewController *) override {
    auto l = list.lock();
    QString format = QStringLiteral("course == %@");
    if (l->showingDownloadedOnly()) format += QStringLiteral(" AND downloadState == %d");
    if (l->isEditing()) format += QStringLiteral(" AND materialType != %@");
    return NSPredicate::predicateWithFormat(format, l->course(), int(EDMaterialDownloaded), QStringLiteral("app"));
  }
  std::optional<std::vector<NSSortDescriptorPtr>>
  sortDescriptorsForController(EDCoreDataTableViewController *) override {
    return std::vector<NSSortDescriptorPtr>{NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("rank"), true)};
  }
  std::optional<NSUInteger> fetchBatchSizeForController(EDCoreDataTableViewController *) override { return 10; }
  void materialsViewControllerDidFetch(EDMaterialsViewController *) override { ++fetches; }
  void materialsViewControllerDidSelectNumItems(EDMaterialsViewController *, NSUInteger n) override {
    counts.push_back(n);
  }
};

void writePDF(const QString &path, int pages) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QPdfWriter writer(path);
  writer.setResolution(72);
  writer.setPageSize(QPageSize(QSizeF(300, 400), QPageSize::Point));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter painter(&writer);
  for (int i = 0; i < pages; ++i) {
    if (i > 0) writer.newPage();
    painter.fillRect(QRectF(0, 0, 300, 400), Qt::white);
    painter.setPen(Qt::black);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 40));
    painter.drawText(QRectF(0, 0, 300, 400), Qt::AlignCenter, QStringLiteral("Page %1").arg(i + 1));
    painter.fillRect(QRectF(20, 20, 60 + 40 * i, 12), QColor::fromHsv(i * 90, 200, 200));
  }
}

QImage render(const UIViewPtr &view) {
  view->layoutIfNeeded();
  return CACompositor::renderImage(*view->layer(), view->bounds().size, UIDeviceProfile::current().scale);
}

} // namespace

class EDMaterialsScreensTest : public MaterialDownloaderTest {
protected:
  void SetUp() override {
    MaterialDownloaderTest::SetUp();
    course = enhancedCourse(QStringLiteral("c1"));
    course->setSubscribed(true);
    pdf = material(QStringLiteral("document"), course, QStringLiteral("pdf"));
    pdf->setTitle(QStringLiteral("Reader, part one"));
    pdf->setAttribution(QStringLiteral("Dr. Vance"));
    pdf->setFileSize(3 * 1024 * 1024);
    pdf->setDateCreated(NSDate::dateWithTimeIntervalSinceReferenceDate(kVirtualStart - 86400 * 3));
    pdf->setRank(1);
    link = material(QStringLiteral("link"), course, QStringLiteral("link"));
    link->setTitle(QStringLiteral("https://example.test/course/notes"));
    link->setRank(2);
    video = material(QStringLiteral("video"), course, QStringLiteral("video"));
    video->setTitle(QStringLiteral("Lecture 1"));
    video->setRank(3);
    save();
  }
  void TearDown() override {
    list.reset();
    window.reset();
    EDRootViewController::setSharedInstance(nullptr);
    MaterialDownloaderTest::TearDown();
  }

  void showList(CGSize size) {
    list = EDMaterialsViewController::make();
    host->list = list;
    host->context = main;
    list->setFetchedResultsControllerSetupDelegate(host);
    list->setSelectionDelegate(host);
    list->setCourse(course);
    list->setMaterialType(QStringLiteral("all"));
    navigation = std::make_shared<UINavigationController>(list);
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, size.width, size.height));
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    processEvents();
  }
  EDMaterialCellPtr row(NSInteger r) {
    return std::dynamic_pointer_cast<EDMaterialCell>(
        list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r, 0)));
  }

  std::shared_ptr<EDEnhancedCourse> course;
  std::shared_ptr<EDMaterial> pdf, link, video;
  std::shared_ptr<MaterialsTestHost> host = std::make_shared<MaterialsTestHost>();
  EDMaterialsViewControllerPtr list;
  std::shared_ptr<UINavigationController> navigation;
  UIWindowPtr window;
  // The screens' makers as the launch sets them.
  const LaunchedScreens launched;
};

// The radial draws in steps of just over one percent, clamps, and a disabled one tells nobody.
TEST(EDRadialProgressTest, DrawsInStepsClampsAndStopsOnlyWhenStoppable) {
  struct Delegate : EDRadialProgressDelegate {
    int taps = 0;
    void didTapCancelButton(EDRadialProgress *) override { ++taps; }
  };
  auto delegate = std::make_shared<Delegate>();
  auto progress = EDRadialProgress::progressWithFrame(CGRectMake(-10, -10, 49, 50));
  progress->setDelegate(delegate);
  progress->setProgress(0.005f);
  EXPECT_FLOAT_EQ(progress->progress(), 0.005f);
  EXPECT_EQ(progress->redrawRequests(), 0);
  progress->setProgress(0.02f);
  EXPECT_EQ(progress->redrawRequests(), 1);
  progress->setProgress(-3);
  EXPECT_EQ(progress->progress(), 0.0f);
  progress->setProgress(7);
  EXPECT_EQ(progress->progress(), 1.0f);
  // 50 updates a second for a minute of a download: about a hundred redraws at most.
  auto budget = EDRadialProgress::progressWithFrame(CGRectMake(0, 0, 49, 50));
  for (int i = 0; i <= 3000; ++i)
    budget->setProgress(float(i) / 3000);
  EXPECT_LE(budget->redrawRequests(), 100);

  progress->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(delegate->taps, 1);
  progress->setStoppable(false);
  EXPECT_FALSE(progress->isEnabled());
}

// The footer flips before its delegate hears of it; the title set last shows until the state is set.
TEST(EDMaterialTableFooterTest, TapFlipsBeforeTheDelegateHears) {
  struct Delegate : EDMaterialTableFooterDelegate {
    std::vector<bool> seen;
    void materialFooterWasTapped(EDMaterialTableFooter *footer) override { seen.push_back(footer->selected()); }
  };
  auto footer = EDMaterialTableFooter::footerWithFrame(CGRectMake(0, 0, 320, 98));
  footer->setSelectedTitle(QStringLiteral("All"));
  footer->setTitle(QStringLiteral("Downloaded"));
  footer->setSelected(true);
  EXPECT_EQ(footer->filterLabel()->text(), QStringLiteral("All"));
  footer->setTitle(QStringLiteral("Only downloaded"));
  EXPECT_EQ(footer->filterLabel()->text(), QStringLiteral("Only downloaded"));
  footer->tapped();
  EXPECT_EQ(footer->filterLabel()->text(), QStringLiteral("Only downloaded"));
  auto delegate = std::make_shared<Delegate>();
  footer->setDelegate(delegate);
  footer->tapped();
  EXPECT_EQ(delegate->seen, std::vector<bool>{true});
  EXPECT_EQ(footer->filterLabel()->text(), QStringLiteral("All"));
}

// The list shows the course's materials; the PDF's cloud button starts its download; held at
// 40 %, the row shows the radial and the progress text; stop cancels; finished, the row offers
// the info (open) control; a failed download reloads the rows.
TEST_F(EDMaterialsScreensTest, PdfRowDownloadsShowsProgressStopsAndFinishes) {
  useDevice(QStringLiteral("phone"));
  showList(CGSizeMake(375, 667));
  ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 3);
  auto pdfRow = row(0);
  ASSERT_TRUE(pdfRow);
  EXPECT_EQ(pdfRow->material()->materialID(), QStringLiteral("pdf"));
  EXPECT_FALSE(pdfRow->downloadButton()->isHidden());
  EXPECT_FALSE(pdfRow->infoButton()->isHidden());
  EXPECT_EQ(row(1)->title()->text(), QStringLiteral("Web Link"));
  EXPECT_EQ(row(1)->subtitle()->text(), QStringLiteral("example.test"));

  pdfRow->downloadButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  const auto job = lastAdded();
  ASSERT_TRUE(job);
  EXPECT_NE(pdf->downloadState(), EDMaterialNotDownloaded);

  fake->setProgress(job, 400 * 1024, 1000 * 1024, -1, 30);
  downloader->processDownloading(job);
  processEvents();
  pdfRow = row(0);
  EXPECT_EQ(pdf->downloadState(), EDMaterialDownloading);
  EXPECT_FALSE(pdfRow->progressView()->isHidden());
  EXPECT_NEAR(pdfRow->progressView()->progress(), 0.4, 0.001);
  EXPECT_TRUE(pdfRow->downloadButton()->isHidden());
  EXPECT_TRUE(pdfRow->infoButton()->isHidden());
  EXPECT_EQ(pdfRow->sizeLabel()->text(), pdfRow->downloadingString());
  EXPECT_FALSE(pdfRow->downloadingString().isEmpty());
  UIViewPtr rowView = pdfRow;
  EXPECT_TRUE(matchesGolden(render(rowView), QStringLiteral("row-pdf-40"), QStringLiteral("lib-materials")));

  auto card = EDMaterialInfoView::viewWithFrame(CGRectMake(0, 0, 328, 1));
  card->setMaterial(pdf);
  card->layoutIfNeeded();
  card->setFrame(CGRectMake(0, 0, 328, card->contentSize().height));
  card->setBackgroundColor(UIColor::whiteColor());
  EXPECT_FALSE(card->progressView()->isHidden());
  EXPECT_EQ(card->downloadingSizeLabel()->text(), pdfRow->downloadingString());
  EXPECT_TRUE(matchesGolden(render(card), QStringLiteral("card-pdf-40"), QStringLiteral("lib-materials")));

  pdfRow->progressView()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  processEvents();
  EXPECT_TRUE(fake->canceledIdentifiers().contains(job->persistentIdentifier()));

  // Started again and released: the row offers the material.
  pdf->setDownloadState(EDMaterialDownloaded);
  save();
  list->reloadData();
  processEvents();
  EXPECT_FALSE(row(0)->infoButton()->isHidden());
  EXPECT_TRUE(row(0)->progressView()->isHidden());
  EXPECT_TRUE(row(0)->downloadButton()->isHidden());

  // A failed download reloads the rows.
  pdf->setDownloadState(EDMaterialNotDownloaded);
  save();
  NSNotificationCenter::defaultCenter()->postNotificationName(kEDDownloadManagerFailedNotification);
  processEvents();
  EXPECT_FALSE(row(0)->downloadButton()->isHidden());
}

// Texts by download state; state 5 keeps the date line in the row, "Preparing" on the card.
TEST_F(EDMaterialsScreensTest, DownloadStateTextsOfRowAndCard) {
  useDevice(QStringLiteral("phone"));
  showList(CGSizeMake(375, 667));
  const QString dateLine = row(0)->sizeLabel()->text();
  ASSERT_FALSE(dateLine.isEmpty());
  const struct {
    NSInteger state;
    QString rowText, cardText;
  } cases[] = {
      {EDMaterialDownloadRequested, QStringLiteral("Preparing to download..."),
       QStringLiteral("Preparing to download...")},
      {EDMaterialDownloadedToMediaLibrary, QStringLiteral("Processing..."), QStringLiteral("Processing...")},
      {EDMaterialDownloadQueued, dateLine, QStringLiteral("Preparing to download...")},
      {EDMaterialDownloading, dateLine, QString()},
  };
  auto card = EDMaterialInfoView::viewWithFrame(CGRectMake(0, 0, 328, 1));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.state);
    pdf->setDownloadState(c.state);
    auto cell = EDTableViewCell::make<EDMaterialCell>();
    cell->setData(EDMaterialCellData::cellDataWithMaterial(pdf));
    EXPECT_EQ(cell->sizeLabel()->text(), c.rowText);
    EXPECT_FALSE(cell->progressView()->isHidden());
    card->setMaterial(pdf);
    if (!c.cardText.isEmpty()) {
      EXPECT_EQ(card->downloadingSizeLabel()->text(), c.cardText);
    }
  }
}

// The downloaded PDF opens in the preview, pages 1 and 2 shown; a file the previewers cannot
// show gets the panel with its message, centred again after a rotation.
TEST_F(EDMaterialsScreensTest, PreviewShowsPdfPagesAndThePanelForOtherFiles) {
  useDevice(QStringLiteral("phone"));
  const QString path = dataDir() + QStringLiteral("/Documents/reader.pdf");
  writePDF(path, 3);
  struct Source : QLPreviewControllerDataSource {
    QLPreviewItemPtr item;
    NSInteger numberOfPreviewItemsInPreviewController(QLPreviewController *) override { return item ? 1 : 0; }
    QLPreviewItemPtr previewItemAtIndex(QLPreviewController *, NSInteger) override { return item; }
  };
  auto source = std::make_shared<Source>();
  source->item = std::make_shared<EDQuickLookItem>(QStringLiteral("Reader"), NSURL::fileURLWithPath(path));
  ASSERT_TRUE(QLPreviewController::canPreviewItem(source->item));
  auto preview = std::make_shared<EDMaterialPreviewViewController>();
  preview->setDataSource(source);
  preview->setMaterialName(QStringLiteral("Reader"));
  auto win = std::make_shared<UIWindow>(CGRectMake(0, 0, 375, 667));
  win->setRootViewController(preview);
  win->makeKeyAndVisible();
  preview->reloadData();
  win->layoutIfNeeded();
  // The document opens off the main thread.
  ASSERT_TRUE(runUntil([&] { return !preview->isOpeningDocument(); }));
  win->layoutIfNeeded();
  ASSERT_EQ(preview->currentContentKind(), QLPreviewContentKind::PDF);
  EXPECT_EQ(preview->renderedPageNumbers().front(), 1u);
  EXPECT_TRUE(preview->descriptionText()->isHidden());
  EXPECT_TRUE(matchesGolden(render(win), QStringLiteral("preview-pdf-page-1"), QStringLiteral("lib-materials")));
  const auto &scroll = preview->contentScrollView();
  scroll->setContentOffset(CGPointMake(0, std::round(8 + (375 - 16) * 400.0 / 300)));
  win->layoutIfNeeded();
  EXPECT_TRUE(matchesGolden(render(win), QStringLiteral("preview-pdf-page-2"), QStringLiteral("lib-materials")));

  const QString other = dataDir() + QStringLiteral("/Documents/notes.pages");
  QFile file(other);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray("\x00\x01\x02PK\x03\x04binary", 13));
  file.close();
  source->item = std::make_shared<EDQuickLookItem>(QString(), NSURL::fileURLWithPath(other));
  ASSERT_FALSE(QLPreviewController::canPreviewItem(source->item));
  preview->setMaterialName(QStringLiteral("notes.pages"));
  preview->setShowUnsupportedView(true);
  preview->reloadData();
  preview->viewWillLayoutSubviews();
  win->layoutIfNeeded();
  EXPECT_FALSE(preview->descriptionText()->isHidden());
  EXPECT_FALSE(preview->unsupportedBackgroundView()->isHidden());
  EXPECT_EQ(preview->unsupportedBackgroundView()->frame().origin.y, 60);
  const auto centred = [&](CGSize size) {
    const CGRect f = preview->descriptionText()->frame();
    EXPECT_LE(f.size.width, 400);
    EXPECT_NEAR(CGRectGetMidX(f), size.width / 2, 1);
    EXPECT_NEAR(CGRectGetMidY(f), size.height / 2, 1);
  };
  centred(CGSizeMake(375, 667));
  win->setFrame(CGRectMake(0, 0, 667, 375));
  preview->view()->setFrame(CGRectMake(0, 0, 667, 375));
  preview->viewWillLayoutSubviews();
  win->layoutIfNeeded();
  centred(CGSizeMake(667, 375));
}

// Cards per type on the tablet, and the phone's detail screen; the action row of a downloadable
// document starts its download and opens it once it is on the device.
TEST_F(EDMaterialsScreensTest, CardsPerTypeAndTheActionRowDownloadsThenOpens) {
  useDevice(QStringLiteral("tablet"));
  auto app = material(QStringLiteral("app"), course, QStringLiteral("app"));
  app->setTitle(QStringLiteral("Flashcards"));
  app->setMaterialDescription(QStringLiteral("Practise the week's terms."));
  pdf->setMaterialDescription(QStringLiteral("Chapters one to three, with the exercises."));
  video->setMaterialDescription(QString());
  save();
  struct Opened : EDMaterialInfoViewDelegate {
    std::vector<QString> opened;
    void didTapOnMaterial(const std::shared_ptr<EDMaterial> &m) override { opened.push_back(m->materialID()); }
  };
  for (const auto &m : {pdf, link, video, app}) {
    SCOPED_TRACE(m->materialID().toStdString());
    auto card = EDMaterialInfoView::viewWithFrame(CGRectMake(0, 0, 328, 1));
    card->setMaterial(m);
    card->layoutIfNeeded();
    card->setFrame(CGRectMake(0, 0, 328, card->contentSize().height));
    card->setBackgroundColor(UIColor::whiteColor());
    EXPECT_TRUE(matchesGolden(render(card), QStringLiteral("card-tablet-") + m->materialType(),
                              QStringLiteral("lib-materials")));
    EXPECT_FALSE(card->hasThumbnail());
  }

  auto opened = std::make_shared<Opened>();
  auto card = EDMaterialInfoView::viewWithFrame(CGRectMake(0, 0, 328, 1));
  card->setDelegate(opened);
  card->setMaterial(pdf);
  card->layoutIfNeeded();
  card->didTapActionView();
  const auto job = lastAdded();
  ASSERT_TRUE(job);
  EXPECT_TRUE(card->openAfterDownload());
  EXPECT_TRUE(opened->opened.empty());
  pdf->setDownloadState(EDMaterialDownloaded);
  save();
  NSNotificationCenter::defaultCenter()->postNotificationName(kEDMaterialDownloadDidUpdateNotification, {},
                                                              {{QStringLiteral("materialID"), QStringLiteral("pdf")}});
  processEvents();
  EXPECT_EQ(opened->opened, std::vector<QString>{QStringLiteral("pdf")});
  EXPECT_FALSE(card->openAfterDownload());
}

TEST_F(EDMaterialsScreensTest, PhoneDetailScreenGolden) {
  useDevice(QStringLiteral("phone"));
  pdf->setMaterialDescription(QStringLiteral("Chapters one to three, with the exercises."));
  save();
  auto detail = std::make_shared<EDMaterialDetailViewController>();
  detail->setMaterial(pdf);
  auto win = std::make_shared<UIWindow>(CGRectMake(0, 0, 375, 667));
  win->setRootViewController(detail);
  win->makeKeyAndVisible();
  win->layoutIfNeeded();
  const auto &scroll = detail->detailView()->baseView();
  EXPECT_EQ(scroll->contentSize().height, detail->detailView()->infoView()->contentSize().height + 44);
  EXPECT_TRUE(matchesGolden(render(win), QStringLiteral("detail-phone-pdf"), QStringLiteral("lib-materials")));
}

// The tablet's info button opens the card in a popover; dismissing it drops the card.
TEST_F(EDMaterialsScreensTest, TabletInfoOpensThePopover) {
  useDevice(QStringLiteral("tablet"));
  showList(CGSizeMake(1024, 768));
  auto pdfRow = row(0);
  ASSERT_TRUE(pdfRow);
  pdfRow->infoButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  processEvents();
  ASSERT_TRUE(list->infoPopoverVisible());
  EXPECT_EQ(list->materialDisplayedInPopover(), pdf);
  EXPECT_EQ(list->infoPopoverController()->popoverContentSize().width, 328);
  EXPECT_EQ(list->infoView()->material(), pdf);
  list->popoverControllerDidDismissPopover(list->infoPopoverController());
  EXPECT_FALSE(list->infoView());
}

// Marking all watched when the save fails rolls back: the rows show what is stored.
TEST_F(EDMaterialsScreensTest, MarkAllRollsBackAFailedSave) {
  useDevice(QStringLiteral("phone"));
  showList(CGSizeMake(375, 667));
  list->materialSettingsViewMarkAllWatched(nullptr);
  EXPECT_EQ(pdf->viewed(), 2);
  EXPECT_EQ(video->viewed(), 2);
  EXPECT_FALSE(main->hasChanges());
  list->materialSettingsViewMarkAllUnwatched(nullptr);
  EXPECT_EQ(pdf->viewed(), 0);

  // A course without its required identifier makes the save fail.
  course->willChangeValueForKey(QStringLiteral("courseID"));
  course->setPrimitiveValue(QVariant(), QStringLiteral("courseID"));
  course->didChangeValueForKey(QStringLiteral("courseID"));
  list->materialSettingsViewMarkAllWatched(nullptr);
  EXPECT_FALSE(main->hasChanges());
  EXPECT_EQ(pdf->viewed(), 0);
  EXPECT_EQ(video->viewed(), 0);
  EXPECT_EQ(course->courseID(), QStringLiteral("c1"));
  EXPECT_EQ(row(0)->unwatchedImageView()->isHidden(), false);
}
