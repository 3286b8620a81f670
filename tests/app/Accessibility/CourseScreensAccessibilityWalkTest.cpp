// A course's materials and info pages as the screen reader walks them, on the phone and the tablet:
// the library scenario's student syncs through the real library, opens the first course from the
// study screen on the remembered tab, and moves on by the reader's own double taps. Each spoken
// sequence is a golden text.

#include "../Controllers/Notebook/NotebookScenarioTest.h"
#include "ScreenReaderOn.h"

#include "Controllers/Courses/EDMaterialCell.h"
#include "Controllers/Notebook/EDNotebookViewController.h"
#include "Controllers/Notebook/EDNotebookZoomAnimationController.h"
#include "Model/EDEnhancedCourse.h"
#include "Shell/Root/EDStudyViewController.h"

#include "UIKit/UIAccessibilityInspector.h"
#include "UIKit/UIPopoverController.h"

#include <functional>

using namespace lumora::test;

namespace {

// The first view under `view`, depth first, that `matches`.
UIViewPtr findView(const UIViewPtr &view, const std::function<bool(const UIViewPtr &)> &matches) {
  if (!view) return nullptr;
  if (matches(view)) return view;
  for (const auto &subview : view->subviews())
    if (auto found = findView(subview, matches)) return found;
  return nullptr;
}

} // namespace

class CourseScreensAccessibilityWalkTest : public NotebookScenarioTest {
protected:
  void SetUp() override {
    NotebookScenarioTest::SetUp();
    reader = std::make_unique<ScreenReaderOn>([this](double s) { advance(s); });
  }
  void TearDown() override {
    // Delayed announcements and screen changes run before the screens go.
    advance(2);
    NotebookScenarioTest::TearDown();
    reader.reset();
  }

  // The synced first course opened from the study screen on `tab`; the calendar prompt of a first
  // visit declined through the reader.
  void openTheCourse(const char *device, NSUInteger tab) {
    ASSERT_NO_FATAL_FAILURE(syncTheLibrary(device, {}));
    const auto root = showRoot(device);
    const auto c1 = course(QStringLiteral("c1"));
    ASSERT_TRUE(c1);
    c1->setLastOpenedTab(tab);
    root->studyViewController()->openCourse(c1);
    advance(EDNotebookZoomAnimationController::kDefaultDuration + 0.1);
    processEvents();
    ASSERT_TRUE(root->studyViewController()->showingNotebook());
    if (topAlert()) {
      ASSERT_TRUE(activateSpoken(QStringLiteral("Don't Allow")));
    }
    settle();
  }

  // A double tap on the first element whose spoken text begins with `prefix`.
  bool activateSpoken(const QString &prefix) {
    for (const auto &e : reader->inspector->elements())
      if (e.spokenText().startsWith(prefix)) {
        const bool done = UIAccessibilityInspector::activate(e.element);
        settle();
        return done;
      }
    ADD_FAILURE() << "nothing read begins with " << prefix.toStdString();
    return false;
  }
  // Whether the reader reads an element whose spoken text begins with `prefix`.
  bool reads(const QString &prefix) const {
    for (const auto &e : reader->inspector->elements())
      if (e.spokenText().startsWith(prefix)) return true;
    return false;
  }
  void settle() {
    advance(1);
    processEvents();
    window->layoutIfNeeded();
  }
  void expectGolden(const QString &name) {
    window->layoutIfNeeded();
    reader->expectGolden(window, name);
  }
  // The first material row on screen whose info button shows.
  EDMaterialCellPtr firstRowWithInfo() {
    return std::dynamic_pointer_cast<EDMaterialCell>(findView(window, [](const UIViewPtr &v) {
      const auto row = std::dynamic_pointer_cast<EDMaterialCell>(v);
      return row && row->window() && !row->isHidden() && !row->infoButton()->isHidden();
    }));
  }

  // The Materials tab, then the first row's card through its info button. The tablet's page shows
  // the kinds beside the list; the phone lists the kinds, and "All" opens the list.
  void walkTheMaterials(const char *device) {
    ASSERT_NO_FATAL_FAILURE(openTheCourse(device, 3));
    const QString suffix = QString::fromLatin1(device);
    if (suffix == u"phone") {
      ASSERT_TRUE(activateSpoken(QStringLiteral("All")));
    }
    // The app's store offer (its seller and price) comes back from the loopback server on another
    // thread, late on a loaded machine: the list is read once it shows.
    ASSERT_TRUE(runUntil(
        [&] {
          window->layoutIfNeeded();
          return reads(QStringLiteral("Lumora Labs"));
        },
        0));
    expectGolden(QStringLiteral("materials-list-") + suffix);
    const auto row = firstRowWithInfo();
    ASSERT_TRUE(row);
    ASSERT_TRUE(UIAccessibilityInspector::activate(row->infoButton()));
    settle();
    expectGolden(QStringLiteral("materials-info-card-") + suffix);
  }

  std::unique_ptr<ScreenReaderOn> reader;
};

// On the tablet the card is a popover that alone is read, and escape closes it.
TEST_F(CourseScreensAccessibilityWalkTest, TabletMaterialsAndTheInfoCard) {
  ASSERT_NO_FATAL_FAILURE(walkTheMaterials("tablet"));
  const auto elements = reader->inspector->elements();
  ASSERT_FALSE(elements.empty());
  EXPECT_TRUE(UIAccessibilityInspector::escape(elements.front().element));
  settle();
  EXPECT_FALSE(findView(window, [](const UIViewPtr &v) { return v->className() == u"EDMaterialInfoView"; }))
      << "escape closed the card";
}

// On the phone the card is pushed.
TEST_F(CourseScreensAccessibilityWalkTest, PhoneMaterialsAndTheInfoCard) { walkTheMaterials("phone"); }

// The Info tab: the tablet opens on the course's overview page; the phone lists the pages, and the
// outline opens from its row.
TEST_F(CourseScreensAccessibilityWalkTest, TabletInfoPages) {
  ASSERT_NO_FATAL_FAILURE(openTheCourse("tablet", 0));
  expectGolden(QStringLiteral("info-pages-tablet"));
}

TEST_F(CourseScreensAccessibilityWalkTest, PhoneInfoPages) {
  ASSERT_NO_FATAL_FAILURE(openTheCourse("phone", 0));
  expectGolden(QStringLiteral("info-pages-phone"));
  ASSERT_TRUE(activateSpoken(QStringLiteral("Outline")));
  expectGolden(QStringLiteral("info-outline-phone"));
}
