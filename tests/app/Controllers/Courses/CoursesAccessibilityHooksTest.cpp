// The course screens' members that the accessibility overlays read by key, and the methods they
// wrap: each hook runs and the method's own work still happens.

#include "../../Sync/EDMaterialDownloaderFixture.h"
#include "OverlayProbe.h"

#include "Controllers/Courses/EDLegacyMaterialTableHeaderView.h"
#include "Controllers/Courses/EDMarkAsViewedButton.h"
#include "Controllers/Courses/EDMaterialCell.h"
#include "Controllers/Courses/EDMaterialInfoView.h"
#include "Controllers/Courses/EDMaterialTableFooter.h"
#include "Controllers/Courses/EDMaterialsSettingsView.h"
#include "Controllers/Courses/EDMetadataView.h"
#include "Controllers/Courses/EDRadialProgress.h"
#include "Model/EDMaterial.h"
#include "Model/EDMaterialAV.h"
#include "Shell/Root/EDRootViewController.h"

#include "UIKit/UISwitch.h"
#include "UIKit/UITextView.h"

using namespace lumora::test;

namespace {
// Taking NSObjectPtr lets labels, buttons and image views of different static types convert on the
// call, so every view expected below is wrapped in the same kind of variant.
QVariant same(const NSObjectPtr &o) { return NSObjectVariant(o); }
} // namespace

// Gives each test a saved course "c1" with two materials: a pdf, which rows and cards are filled
// with, and a video, whose duration is read by key. One test compares key reads with the
// accessors; the other watches methods through a probe, then checks both the probe's record and
// the method's own effect.
class CoursesAccessibilityHooksTest : public MaterialDownloaderTest {
protected:
  void SetUp() override {
    MaterialDownloaderTest::SetUp();
    course = enhancedCourse(QStringLiteral("c1"));
    // The header's title label is expected to show this long name once setCourse has run.
    course->setLongName(QStringLiteral("Printing"));
    pdf = material(QStringLiteral("document"), course, QStringLiteral("pdf"));
    pdf->setTitle(QStringLiteral("Reader, part one"));
    // The cast gives null unless material() makes an EDMaterialAV for "video", and the next line
    // already relies on it.
    video = std::dynamic_pointer_cast<EDMaterialAV>(material(QStringLiteral("video"), course, QStringLiteral("v")));
    video->setDuration(754);
    save();
  }
  void TearDown() override {
    // A row asks the shared root whether its material plays; the root must end before the
    // platform's registries do at exit.
    EDRootViewController::setSharedInstance(nullptr);
    // The base goes last, mirroring SetUp, so the shared root is dropped while what the base set
    // up still stands.
    MaterialDownloaderTest::TearDown();
  }
  // These three members outlive TearDown: they are released only when the fixture object itself is
  // destroyed.
  std::shared_ptr<EDEnhancedCourse> course;
  std::shared_ptr<EDMaterial> pdf;
  std::shared_ptr<EDMaterialAV> video;
};

// Each entry pairs an object and a key with the value its accessor gives. The keys are plain
// strings, leading underscores included, so renaming one in a class still compiles and shows up
// only here.
TEST_F(CoursesAccessibilityHooksTest, CourseViewsReadByKey) {
  auto row = EDTableViewCell::make<EDMaterialCell>();
  row->setData(EDMaterialCellData::cellDataWithMaterial(pdf));
  auto card = EDMaterialInfoView::viewWithFrame(CGRectMake(0, 0, 328, 1));
  card->setMaterial(pdf);
  // The true passed here is what the "isDrilldown" key must answer.
  auto header = EDLegacyMaterialTableHeaderView::viewWithFrame(CGRectMake(0, 0, 600, 200), true);
  auto footer = EDMaterialTableFooter::footerWithFrame(CGRectMake(0, 0, 320, 44));
  // The two titles differ so that a mix-up of "title" and "selectedTitle" would show. Nothing taps
  // this footer, so "selected" stays false.
  footer->setTitle(QStringLiteral("Show downloaded only"));
  footer->setSelectedTitle(QStringLiteral("Show all"));
  auto mark = EDMarkAsViewedButton::make();
  auto progress = EDRadialProgress::progressWithFrame(CGRectMake(0, 0, 30, 30));
  progress->setProgress(0.25f);

  // The accessors run while this list is built, before any key is read, so a view made on first
  // use already exists by then. The material is wrapped as NSManagedObjectPtr rather than through
  // same(), because fromValue keeps the static type it is given.
  expectKeyReads({
      {row, "_title", same(row->title())},
      {row, "_subtitle", same(row->subtitle())},
      {row, "_sizeLabel", same(row->sizeLabel())},
      {row, "material", QVariant::fromValue(NSManagedObjectPtr(pdf))},
      {row, "materialIconView", same(row->materialIconView())},
      {row, "explicitIconView", same(row->explicitIconView())},
      {row, "unwatchedImageView", same(row->unwatchedImageView())},
      {row, "downloadButton", same(row->downloadButton())},
      {card, "descriptionTextView", same(card->descriptionTextView())},
      {card, "material", QVariant::fromValue(NSManagedObjectPtr(pdf))},
      {header, "titleLabel", same(header->titleLabel())},
      {header, "authorLabel", same(header->authorLabel())},
      {header, "summaryLabel", same(header->summaryLabel())},
      {header, "summaryView", same(header->summaryView())},
      {header, "imageView", same(header->imageView())},
      {header, "isDrilldown", true},
      {footer, "_backingButton", same(footer->backingButton())},
      {footer, "_filterLabel", same(footer->filterLabel())},
      {footer, "selected", false},
      {footer, "title", QStringLiteral("Show downloaded only")},
      {footer, "selectedTitle", QStringLiteral("Show all")},
      {mark, "titleLabel", same(mark->titleLabel())},
      {progress, "progress", 0.25f},
  });
  // A managed object answers its attributes by key itself.
  EXPECT_EQ(video->valueForKey(QStringLiteral("duration")).toDouble(), 754);
}

// Hooks are installed before any view is made. Each part then empties the probe's record, makes
// its calls and looks at what was recorded since.
TEST_F(CoursesAccessibilityHooksTest, CourseCallSitesRunHooksThenTheirOwnWork) {
  OverlayProbe probe;
  // These selectors are all watched as void(), even those that take arguments. Methods that return
  // an object are watched separately below, because their signature has to name the return type.
  const struct {
    const char *className;
    std::vector<const char *> selectors;
  } watched[] = {
      {"EDMaterialCell",
       {"setData:", "prepareForReuse", "setEditing:animated:", "setWatchedState", "setPlayState",
        "willTransitionToState:", "didTapCancelButton:", "downloadClicked:", "downloadConfirmClicked:"}},
      {"EDMaterialInfoView", {"markAllHit:", "downloadConfirmClicked:", "trashButtonHit:", "setMaterial:"}},
      {"EDMaterialsSettingsView", {"setSubscribed:"}},
      {"EDMaterialTableFooter", {"tapped:"}},
      {"EDMetadataView", {"layoutSubviews"}},
      {"EDLegacyMaterialTableHeaderView", {"setCourse:"}},
  };
  // ASSERT ends the test at the first selector that can't be watched, and the message names it;
  // the later checks would mean nothing without the hook.
  for (const auto &w : watched)
    for (const char *selector : w.selectors)
      ASSERT_TRUE(probe.watch<void()>(w.className, selector)) << w.className << " " << selector;
  ASSERT_TRUE(probe.watch<UIButtonPtr()>("EDMaterialCell", "infoButton"));
  ASSERT_TRUE(probe.watch<UIButtonPtr()>("EDMaterialCell", "downloadButton"));
  ASSERT_TRUE(probe.watch<EDRadialProgressPtr()>("EDMaterialCell", "progressView"));
  ASSERT_TRUE(probe.watch<UIButtonPtr()>("EDMaterialInfoView", "trashButton"));
  ASSERT_TRUE(probe.watch<UIButtonPtr()>("EDMaterialInfoView", "downloadButton"));
  for (const char *selector : {"subscriptionLabel", "autoDownloadLabel"})
    ASSERT_TRUE(probe.watch<UILabelPtr()>("EDMaterialsSettingsView", selector));
  for (const char *selector : {"subscriptionSwitch", "autoDownloadSwitch"})
    ASSERT_TRUE(probe.watch<UISwitchPtr()>("EDMaterialsSettingsView", selector));

  // A getter's hook hands back what the method made.
  auto row = EDTableViewCell::make<EDMaterialCell>();
  // Drops whatever making the row recorded, since the comparison below is exact.
  probe.take();
  EXPECT_TRUE(row->infoButton());
  EXPECT_TRUE(row->downloadButton());
  EXPECT_TRUE(row->progressView());
  // Equality, not contains: each getter must be recorded once, in call order, with no other
  // watched method in between.
  EXPECT_EQ(probe.take(), (QStringList{"EDMaterialCell infoButton", "EDMaterialCell downloadButton",
                                       "EDMaterialCell progressView"}));

  row->setData(EDMaterialCellData::cellDataWithMaterial(pdf));
  // Only contains is asked here, as setData may run other watched methods on its way.
  EXPECT_TRUE(probe.take().contains("EDMaterialCell setData:"));
  EXPECT_EQ(row->material(), pdf);
  // Order matters: the row already holds the pdf, and editing is switched on third, so it must
  // last through the five calls after it, prepareForReuse included, for the isEditing check to
  // hold.
  const std::vector<std::pair<const char *, std::function<void()>>> rowCalls = {
      {"setWatchedState", [&] { row->setWatchedState(); }},
      {"setPlayState", [&] { row->setPlayState(); }},
      {"setEditing:animated:", [&] { row->setEditingAnimated(true, false); }},
      {"willTransitionToState:", [&] { row->willTransitionToState(UITableViewCellStateShowingEditControlMask); }},
      {"downloadClicked:", [&] { row->downloadClicked(); }},
      {"downloadConfirmClicked:", [&] { row->downloadConfirmClicked(nullptr); }},
      {"didTapCancelButton:", [&] { row->didTapCancelButton(row->progressView().get()); }},
      {"prepareForReuse", [&] { row->prepareForReuse(); }},
  };
  for (const auto &[selector, call] : rowCalls) {
    call();
    // Taking the record after each call keeps one selector's entry from satisfying the next. For
    // "setPlayState" the text looked for is "EDMaterialCell setPlayState".
    EXPECT_TRUE(probe.take().contains(QStringLiteral("EDMaterialCell ") + selector)) << selector;
  }
  EXPECT_TRUE(row->isEditing());

  auto card = EDMaterialInfoView::viewWithFrame(CGRectMake(0, 0, 328, 1));
  card->setMaterial(pdf);
  EXPECT_EQ(card->material(), pdf);
  EXPECT_TRUE(card->trashButton());
  EXPECT_TRUE(card->downloadButton());
  // Kept in a variable because take() empties the record and three names are looked up in it.
  const QStringList cardCalls = probe.take();
  for (const char *call : {"EDMaterialInfoView setMaterial:", "EDMaterialInfoView trashButton",
                           "EDMaterialInfoView downloadButton"})
    EXPECT_TRUE(cardCalls.contains(call)) << call;
  card->markAllHit();
  card->trashButtonHit();
  // The confirmation it shows goes away as Cancel would take it.
  ASSERT_TRUE(card->deleteConfirmAlert());
  card->deleteConfirmAlert()->dismissWithClickedButtonIndexAnimated(0, false);
  card->downloadConfirmClicked(false);
  const QStringList actions = probe.take();
  for (const char *call : {"EDMaterialInfoView markAllHit:", "EDMaterialInfoView trashButtonHit:",
                           "EDMaterialInfoView downloadConfirmClicked:"})
    EXPECT_TRUE(actions.contains(call)) << call;

  auto settings = EDMaterialsSettingsView::viewWithFrame(CGRectMake(0, 0, 320, 200));
  // Without this, a getter run while the view was being made would count as one of the calls
  // below.
  probe.take();
  EXPECT_TRUE(settings->subscriptionLabel());
  EXPECT_TRUE(settings->autoDownloadLabel());
  EXPECT_TRUE(settings->subscriptionSwitch());
  EXPECT_TRUE(settings->autoDownloadSwitch());
  settings->setSubscribed(true);
  // The method's own work: the subscription switch follows the value passed.
  EXPECT_TRUE(settings->subscriptionSwitch()->isOn());
  const QStringList settingsCalls = probe.take();
  for (const char *call :
       {"EDMaterialsSettingsView subscriptionLabel", "EDMaterialsSettingsView autoDownloadLabel",
        "EDMaterialsSettingsView subscriptionSwitch", "EDMaterialsSettingsView autoDownloadSwitch",
        "EDMaterialsSettingsView setSubscribed:"})
    EXPECT_TRUE(settingsCalls.contains(call)) << call;

  auto footer = EDMaterialTableFooter::footerWithFrame(CGRectMake(0, 0, 320, 44));
  probe.take();
  footer->tapped();
  // One tap gives exactly one entry, and turns a footer that starts unselected into a selected
  // one.
  EXPECT_EQ(probe.take(), QStringList{"EDMaterialTableFooter tapped:"});
  EXPECT_TRUE(footer->selected());

  auto metadata = EDMetadataView::make(CGRectMake(0, 0, 300, 100), {QStringLiteral("Size")}, {QStringLiteral("3 MB")});
  // Clears any layout done while making the view, so the single entry expected below comes from
  // the direct call.
  probe.take();
  metadata->layoutSubviews();
  EXPECT_EQ(probe.take(), QStringList{"EDMetadataView layoutSubviews"});

  auto header = EDLegacyMaterialTableHeaderView::viewWithFrame(CGRectMake(0, 0, 600, 200), false);
  probe.take();
  header->setCourse(course);
  EXPECT_TRUE(probe.take().contains("EDLegacyMaterialTableHeaderView setCourse:"));
  // Shows that setCourse still filled the header behind its hook: "Printing" is the long name
  // given in SetUp.
  EXPECT_EQ(header->titleLabel()->text(), QStringLiteral("Printing"));
}
