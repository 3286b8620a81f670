/*
 * Pins which accessibility overlays the installer applies, in what order and at what moment. The
 * fixture registers a recorder under each expected name, so running the installer fills a list of
 * names and a matching list of trait values instead of touching real views. The tests start the
 * installer in three ways: through the application object, by a direct call and through the
 * platform's preparation step. They then compare the recorded lists with the tables below, moving
 * time forward with `advance` for the overlay that comes late.
 */
#include "LumoraTest.h"

#include "Accessibility/EDAccessibilitySafeCategories.h"
#include "Accessibility/QVAccessibilitySafeCategory.h"
#include "Shell/App/EDApplication.h"
#include "UIKit/UIAccessibility.h"
#include "UIKit/UIApplication.h"

#include <QByteArrayList>

#include <deque>

using namespace lumora::test;

namespace {

// The order matters as much as the names, since the lists are compared element by element. A name
// added or removed here also changes the 19 in the size check and the indices 18 and 19 used after
// it.
const char *const kLibraryOrder[] = {
    "QVUIViewAccessibility", "QVAccessibilityLabelAccessibility", "QVExpandingLabelAccessibility",
    "QVNowPlayingBackButtonAccessibility", "QVGridViewCellAccessibility", "QVViewControllerAccessibility",
    "QVGridViewAccessibility", "QVPopupControllerAccessibility", "QVFlipViewTransitionAccessibility",
    "QVPopoverControllerAccessibility", "QVPopoverViewAccessibility", "AENoteEditorControllerAccessibility",
    "AEAnnotationPopoverViewControllerAccessibility", "AEHighlightColorEditorControllerAccessibility",
    "AEMarginNotesControllerAccessibility", "AEHighlightedTextLabelAccessibility", "QVSkipBackButtonAccessibility",
    "QVSearchFieldAccessibility", "QVRadialProgressButtonAccessibility",
};

// Expected straight after the library's names when both lists are installed. Its length is the 73
// in the size check.
const char *const kApplicationOrder[] = {
    "EDCourseShelfCellAccessibility", "EDMaterialsSettingsViewAccessibility", "EDUIButtonAccessibility",
    "EDLegacyMaterialTableHeaderViewAccessibility", "QVExpandingCoreTextViewAccessibility",
    "EDNotebookViewControllerAccessibility", "EDMarkAsViewedButtonAccessibility", "EDMaterialCellAccessibility",
    "EDMaterialInfoViewAccessibility", "EDMaterialTableFooterAccessibility", "EDCourseCellAccessibility",
    "EDNowPlayingButtonAccessibility", "EDNotepadViewAccessibility", "EDAssignmentCellAccessibility",
    "EDMaterialAccessibility", "EDIndexCardViewAccessibility", "EDBackgroundedLabelAccessibility",
    "EDPostViewAccessibility", "EDAssignmentWidgetAccessibility", "EDDateViewAccessibility",
    "QVLibraryViewControllerAccessibility", "EDTableViewAccessibility", "EDPostDrilldownViewAccessibility",
    "EDRadialProgressAccessibility", "EDTableSectionHeaderViewAccessibility", "EDMoreViewAccessibility",
    "EDUITextViewAccessibility", "EDNotesPageViewControllerAccessibility", "EDThemeNotebookAccessibility",
    "EDCalendarMiniMonthViewAccessibility", "EDLibraryViewControllerAccessibility",
    "EDCoursePostsDetailViewControllerAccessibility", "EDCellSimpleBubbleAccessibility",
    "EDAssignmentDetailedCellAccessibility", "EDPostCellAccessibility", "EDBaseBookNoteCellAccessibility",
    "EDNoteDrilldownViewControllerAccessibility", "EDHighlightNoteCellAccessibility",
    "EDEmptyBookshelfButtonAccessibility", "EDNoteCellAccessibility", "EDCellSimpleIconAccessibility",
    "EDAVNotepadViewControllerAccessibility", "EDAVNotepadViewController_iPhoneAccessibility",
    "EDAVViewControllerAccessibility", "EDNotesViewControllerHelperAccessibility", "EDMetadataViewAccessibility",
    "EDAVNoteCellAccessibility", "EDAVNoteViewControllerAccessibility", "EDUILabelAccessibility",
    "EDUINavigationBarAccessibility", "EDNotebookPageViewControllerAccessibility", "EDNSObjectAccessibility",
    "EDUILayoutContainerViewAccessibility", "EDSkipForwardButtonAccessibility",
    "EDAVNoteListViewControllerAccessibility", "EDSkipBackButtonAccessibility",
    "EDAVViewController_iPhoneAccessibility", "EDPostsPageViewControllerAccessibility",
    "EDCalendarMiniMonthCellAccessibility", "EDCellButtonAccessibility", "EDTeacherAvatarButtonAccessibility",
    "EDInfoOutlineEditorCellAccessibility", "EDUIImageViewAccessibility",
    "EDInfoOutlineEditorViewControllerAccessibility", "EDTeacherInfoPageViewControllerAccessibility",
    "EDCoursesSearchTableViewCellAccessibility", "EDPostReorderCellAccessibility",
    "EDPostEditorAssignmentCellAccessibility", "EDAvatarViewAccessibility", "EDDashboardCourseCellAccessibility",
    "EDDashboardCellButtonAccessibility", "EDTeacherMaterialsListViewControllerAccessibility",
    "EDMediaAssetPickerCellAccessibility",
};

// Kept out of both tables because it is expected a second after them; the fixture still registers
// a recorder for it.
const char *const kSlider = "EDQVCustomSliderAccessibility";

// Takes a half-open range, so `end` is one past the last name and is not read.
QStringList names(const char *const *begin, const char *const *end) {
  QStringList list;
  for (auto it = begin; it != end; ++it)
    list << QString::fromUtf8(*it);
  return list;
}

} // namespace

// Every listed overlay stands in for itself here (whether or not it has landed): a recorder
// under its name, so that the test sees what the installer sends and when.
class EDAccessibilitySafeCategoriesTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    NSOverlayResetForTesting();
    QV::testing::resetSafeCategories();
    // This is a global that the installer changes. Without the reset, a value left by an earlier
    // test would break the check that it is still 0 during the library's list.
    EDAccessibilityTraitBackButton = 0;
    library = names(std::begin(kLibraryOrder), std::end(kLibraryOrder));
    application = names(std::begin(kApplicationOrder), std::end(kApplicationOrder));
    // Built once and shared by the tests that follow. Static storage keeps the bytes behind
    // `constData()` alive after SetUp returns, so a class name pointer held beyond it stays valid.
    static const std::deque<QByteArray> declared = [] {
      std::deque<QByteArray> all;
      for (const char *name : kLibraryOrder)
        all.emplace_back(name);
      for (const char *name : kApplicationOrder)
        all.emplace_back(name);
      all.emplace_back(kSlider);
      return all;
    }();
    std::vector<NSClassDeclaration> declarations;
    for (const QByteArray &name : declared)
      declarations.push_back({name.constData(), "QVAccessibilitySafeCategory"});
    NSRegisterClassDeclarations(declarations.data(), int(declarations.size()));
    for (const QByteArray &name : declared) {
      const QString overlay = QString::fromUtf8(name);
      // The name is captured by value because the loop variable is gone when the recorder runs.
      // Both lists grow together, so one index refers to the same installation in each.
      QVAccessibilityRegisterSafeCategory(overlay, [this, overlay] {
        installed << overlay;
        traitWhenInstalled << EDAccessibilityTraitBackButton;
      });
    }
  }
  void TearDown() override {
    // The recorders capture this fixture, so the resets run while it still exists.
    NSOverlayResetForTesting();
    QV::testing::resetSafeCategories();
    LumoraTest::TearDown();
  }

  QStringList library, application;
  QStringList installed;
  // The trait's value at the moment each overlay was installed, not its final value.
  QList<UIAccessibilityTraits> traitWhenInstalled;
};

TEST_F(EDAccessibilitySafeCategoriesTest, LibraryThenApplicationThenTheSliderOneSecondLater) {
  EXPECT_EQ(QVAccessibilityLibrarySafeCategoryNames(), library);
  EXPECT_EQ(EDAccessibilitySafeCategoryNames(), application);

  std::make_shared<EDApplication>()->accessibilityInitialize();
  // Exact equality before any time passes also proves that the slider is not installed yet.
  EXPECT_EQ(installed, library + application);
  // The back-button trait is stored after the library's list, before the application's.
  ASSERT_EQ(traitWhenInstalled.size(), 19 + 73);
  // Index 18 is the last of the 19 library names and index 19 the first application name, so the
  // two checks pin the store between them.
  EXPECT_EQ(traitWhenInstalled[18], 0u);
  EXPECT_EQ(traitWhenInstalled[19], 1ULL << 27);

  // The two steps, 0.999 and 0.001, add up to one second and bracket the delay from both sides.
  advance(0.999);
  EXPECT_FALSE(installed.contains(QString::fromUtf8(kSlider)));
  advance(0.001);
  EXPECT_EQ(installed.count(QString::fromUtf8(kSlider)), 1);

  // Each run installs everything again, in the same order.
  installed.clear();
  // Only `installed` was cleared, so the trait list still holds the first run's values and is not
  // compared again.
  EDAccessibilityInstallSafeCategories();
  advance(1);
  EXPECT_EQ(installed, library + application + QStringList{QString::fromUtf8(kSlider)});
}

TEST_F(EDAccessibilitySafeCategoriesTest, WithTheLibraryFlagOffOnlyTheApplicationsListIsInstalled) {
  QVAccessibilitySetLibrarySafeCategoriesEnabled(false);
  EDAccessibilityInstallSafeCategories();
  EXPECT_EQ(installed, application);
  // Lets a delayed installation still pending run inside the test, while its recorder's fixture is
  // alive.
  advance(1);
}

TEST_F(EDAccessibilitySafeCategoriesTest, ThePlatformRunsTheInstallerOnceBeforeTheReader) {
  const auto app = std::make_shared<EDApplication>();
  platform::setSharedApplication(app);
  // The shared application is set first, and the second call must add nothing: one application
  // name counted once shows that the list ran a single time.
  platform::prepareAccessibility();
  platform::prepareAccessibility();
  EXPECT_EQ(installed.count(application.first()), 1);
  advance(1);
  // Clears the global so that later tests do not find this test's application.
  platform::setSharedApplication(nullptr);
}
