#include "../../../platform/QuartzCore/GoldenImage.h"
#include "NotebookScenarioTest.h"

#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Library/EDShelfViewController.h"
#include "Controllers/Notebook/EDEnhancedNotebookViewController.h"
#include "Controllers/Notebook/EDNotebookViewController.h"
#include "Controllers/Notebook/EDNotebookZoomAnimationController.h"
#include "Device/QVDevice.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Network/EDStoreAccountController.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDStudyViewController.h"
#include "Sync/EDMaterialManager.h"
#include "Sync/EDMaterialReporter.h"

#include "CoreData/NSFetchRequest.h"
#include "Foundation/NSUserDefaults.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <cmath>

using namespace lumora::test;

namespace {

constexpr double kZoomTestDuration = EDNotebookZoomAnimationController::kDefaultDuration;

bool EDNotebookZoomTest_near(const CGAffineTransform &a, const CGAffineTransform &b) {
  const double x[] = {a.a - b.a, a.b - b.b, a.c - b.c, a.d - b.d, a.tx - b.tx, a.ty - b.ty};
  return std::all_of(std::begin(x), std::end(x), [](double v) { return std::abs(v) < 1e-3; });
}

CGAffineTransform EDNotebookZoomTest_shown(const UIViewPtr &view) {
  return view->layer()->presentationLayer()->affineTransform();
}

float EDNotebookZoomTest_opacity(const UIViewPtr &view) { return view->layer()->presentationLayer()->opacity(); }

// A screen with something on it, so that the pictures show where it is.
UIViewControllerPtr EDNotebookZoomTest_screen(const char *text, UIColorPtr colour) {
  auto screen = std::make_shared<UIViewController>();
  screen->view()->setBackgroundColor(std::move(colour));
  auto label = std::make_shared<UILabel>(CGRectMake(40, 40, 400, 60));
  label->setText(QString::fromLatin1(text));
  label->setBackgroundColor(UIColor::whiteColor());
  screen->view()->addSubview(label);
  return screen;
}

// The study screen's part in a bare stack: it picks the zoom and answers its cover and rectangle.
class EDNotebookZoomTestHost : public UINavigationControllerDelegate, public EDNotebookZoomAnimationControllerDelegate {
public:
  UIViewControllerAnimatedTransitioningPtr animationControllerForOperationFromViewControllerToViewController(
      const UINavigationControllerPtr &, UINavigationControllerOperation operation, const UIViewControllerPtr &,
      const UIViewControllerPtr &) override {
    return EDNotebookZoomAnimationController::make(
        {kZoomTestDuration, operation == UINavigationControllerOperationPush, self});
  }
  UIViewPtr coverViewForNotebookZoom(const UIViewControllerPtr &, const UIViewControllerPtr &) override {
    if (!withCover) return nullptr;
    cover = std::make_shared<UIView>(coverFrame);
    cover->setBackgroundColor(UIColor::colorWithRed(0.85, 0.45, 0.1, 1));
    return cover;
  }
  CGRect sourceBoundingFrameForNotebookZoom(const UIViewControllerPtr &, const UIViewControllerPtr &) override {
    return source;
  }

  std::weak_ptr<EDNotebookZoomTestHost> self;
  bool withCover = true;
  CGRect coverFrame = CGRectMake(100, 200, 150, 200);
  CGRect source = CGRectMake(100, 200, 150, 200);
  UIViewPtr cover;
};

class EDNotebookZoomAnimationControllerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("tablet"));
    QV::testing::resetDeviceAnswers();
    host->self = host;
  }
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    window.reset();
    navigation.reset();
    LumoraTest::TearDown();
  }
  void showLibrary() {
    library = EDNotebookZoomTest_screen("Library", UIColor::colorWithWhite(0.7, 1));
    notebook = EDNotebookZoomTest_screen("Notebook", UIColor::colorWithRed(0.2, 0.5, 0.3, 1));
    navigation = std::make_shared<UINavigationController>(library);
    navigation->setNavigationBarHidden(true);
    navigation->setDelegate(host);
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    advance(1);
  }
  QImage picture() const { return screenPicture(*window); }

  std::shared_ptr<EDNotebookZoomTestHost> host = std::make_shared<EDNotebookZoomTestHost>();
  UIViewControllerPtr library, notebook;
  UINavigationControllerPtr navigation;
  UIWindowPtr window;
  // The screens' makers as the launch sets them.
  const LaunchedScreens launched;
};

} // namespace

// The push grows the notebook from the cover's place to the screen while the cover grows past the
// screen and fades; the pop plays it backwards and leaves the notebook full size for next time.
TEST_F(EDNotebookZoomAnimationControllerTest, TheNotebookGrowsOutOfTheCoverAndBackIntoIt) {
  showLibrary();
  const CGRect bounds = window->bounds();
  // The cover has the screen's proportions: the notebook shrinks onto it exactly.
  const CGAffineTransform shrunk =
      CGAffineTransformScale(CGAffineTransformMakeTranslation(175 - 384, 300 - 512), 150.0 / 768, 150.0 / 768);
  const CGAffineTransform enlarged =
      CGAffineTransformScale(CGAffineTransformMakeTranslation(384 - 175, 512 - 300), 5.12, 5.12);
  EXPECT_TRUE(
      EDNotebookZoomTest_near(EDNotebookZoomAnimationController::shrunkTransform(host->source, bounds), shrunk));
  EXPECT_TRUE(EDNotebookZoomTest_near(EDNotebookZoomAnimationController::enlargedTransform(host->coverFrame, bounds),
                                      enlarged));

  navigation->pushViewControllerAnimated(notebook, true);
  processEvents();
  ASSERT_TRUE(host->cover);
  EXPECT_EQ(host->cover->superview(), notebook->view()->superview());
  EXPECT_TRUE(EDNotebookZoomTest_near(EDNotebookZoomTest_shown(notebook->view()), shrunk));
  EXPECT_EQ(EDNotebookZoomTest_opacity(host->cover), 1);
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("notebook-zoom-open-0"), QStringLiteral("notebook")));
  advance(kZoomTestDuration / 2);
  const CGAffineTransform half = EDNotebookZoomTest_shown(notebook->view());
  EXPECT_GT(half.a, shrunk.a);
  EXPECT_LT(half.a, 1);
  EXPECT_GT(EDNotebookZoomTest_opacity(host->cover), 0);
  EXPECT_LT(EDNotebookZoomTest_opacity(host->cover), 1);
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("notebook-zoom-open-50"), QStringLiteral("notebook")));
  advance(kZoomTestDuration / 2 + 0.1);
  processEvents();
  EXPECT_TRUE(EDNotebookZoomTest_near(EDNotebookZoomTest_shown(notebook->view()), CGAffineTransformIdentity));
  EXPECT_FALSE(host->cover->superview());
  EXPECT_EQ(navigation->topViewController(), notebook);
  EXPECT_FALSE(library->view()->superview());
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("notebook-zoom-open-100"), QStringLiteral("notebook")));

  host->cover.reset();
  navigation->popViewControllerAnimated(true);
  processEvents();
  ASSERT_TRUE(host->cover);
  EXPECT_TRUE(EDNotebookZoomTest_near(EDNotebookZoomTest_shown(notebook->view()), CGAffineTransformIdentity));
  EXPECT_TRUE(EDNotebookZoomTest_near(EDNotebookZoomTest_shown(host->cover), enlarged));
  EXPECT_LT(EDNotebookZoomTest_opacity(host->cover), 1e-3);
  EXPECT_EQ(library->view()->superview(), notebook->view()->superview());
  advance(kZoomTestDuration - 0.01);
  EXPECT_NEAR(EDNotebookZoomTest_shown(notebook->view()).a, shrunk.a, 0.01);
  EXPECT_NEAR(EDNotebookZoomTest_shown(notebook->view()).tx, shrunk.tx, 2);
  advance(0.1);
  processEvents();
  EXPECT_EQ(navigation->topViewController(), library);
  EXPECT_FALSE(host->cover->superview());
  EXPECT_FALSE(notebook->view()->superview());
  EXPECT_TRUE(CGAffineTransformIsIdentity(notebook->view()->transform()));
}

// Nothing to zoom from: the screens cross-fade over the same 0.45 s and nothing is ever scaled.
TEST_F(EDNotebookZoomAnimationControllerTest, WithoutASourceOrACoverTheScreensCrossFade) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char *name;
    bool withCover;
    CGRect coverFrame, source;
  } cases[] = {
      {"empty source", true, CGRectMake(100, 200, 150, 200), CGRectZero},
      {"source without height", true, CGRectMake(100, 200, 150, 200), CGRectMake(100, 200, 150, 0)},
      {"infinite source", true, CGRectMake(100, 200, 150, 200), CGRectMake(0, 0, inf, 200)},
      {"no cover", false, CGRectZero, CGRectMake(100, 200, 150, 200)},
      {"empty cover", true, CGRectMake(100, 200, 0, 0), CGRectMake(100, 200, 150, 200)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    host->withCover = c.withCover;
    host->coverFrame = c.coverFrame;
    host->source = c.source;
    host->cover.reset();
    showLibrary();
    navigation->pushViewControllerAnimated(notebook, true);
    processEvents();
    if (host->cover) {
      EXPECT_FALSE(host->cover->superview());
    }
    EXPECT_LT(EDNotebookZoomTest_opacity(notebook->view()), 1e-3);
    EXPECT_EQ(EDNotebookZoomTest_opacity(library->view()), 1);
    advance(kZoomTestDuration / 2);
    EXPECT_TRUE(CGAffineTransformIsIdentity(EDNotebookZoomTest_shown(notebook->view())));
    EXPECT_GT(EDNotebookZoomTest_opacity(notebook->view()), 0.2);
    EXPECT_LT(EDNotebookZoomTest_opacity(notebook->view()), 0.8);
    advance(kZoomTestDuration / 2 + 0.1);
    processEvents();
    EXPECT_EQ(navigation->topViewController(), notebook);
    EXPECT_EQ(EDNotebookZoomTest_opacity(notebook->view()), 1);
    EXPECT_FALSE(library->view()->superview());
    // The library comes back whole.
    navigation->popViewControllerAnimated(true);
    advance(kZoomTestDuration + 0.1);
    processEvents();
    EXPECT_EQ(navigation->topViewController(), library);
    EXPECT_EQ(library->view()->alpha(), 1);
    EXPECT_EQ(notebook->view()->alpha(), 1);
    EXPECT_TRUE(CGAffineTransformIsIdentity(notebook->view()->transform()));
    window->setRootViewController(nullptr);
  }
}

// A course of the scenario, synced through the real library, opened from the study screen: the
// study screen pushes its notebook with the zoom. It has no shelf cell to zoom from yet, so the
// library and the notebook cross-fade; Library takes the student back the same way.
class EDNotebookZoomStudyTest : public NotebookScenarioTest {
protected:
  void SetUp() override {
    NotebookScenarioTest::SetUp();
    cloud = std::make_unique<CloudSyncCallRecorder>();
  }
  std::shared_ptr<EDEnhancedCourse> syncedCourse(const QString &courseID) {
    EXPECT_NO_FATAL_FAILURE(syncTheLibrary("tablet", {}));
    return std::dynamic_pointer_cast<EDEnhancedCourse>(library->fetchCourseForID(courseID));
  }
};

TEST_F(EDNotebookZoomStudyTest, ASyncedCourseOpensThroughTheStudyScreenWithTheZoom) {
  const auto course = syncedCourse(QStringLiteral("c1"));
  ASSERT_TRUE(course);
  ASSERT_EQ(course->longName(), QStringLiteral("Introduction to Optics"));
  const auto root = showRoot("tablet");
  const auto study = root->studyViewController();
  ASSERT_TRUE(study);
  ASSERT_TRUE(study->showingLibrary());

  // The zoom starts from the course's cover on the shelf.
  const auto shelfCell = study->libraryViewController()->shelf()->cellForObject(course);
  ASSERT_TRUE(shelfCell);
  const CGRect coverRect = shelfCell->convertRectToView(shelfCell->bounds(), study->view());
  EXPECT_TRUE(CGRectEqualToRect(study->cellFrameForEDBaseCourse(course), coverRect));

  study->openCourse(course);
  processEvents();
  EXPECT_EQ(cloud->take(), QStringList{"GET c1"}) << "an opened course fetches its cloud values";
  const auto notebook = study->notebookViewController();
  ASSERT_TRUE(notebook);
  EXPECT_EQ(notebook->course(), course);
  const CGAffineTransform shrunk = EDNotebookZoomAnimationController::shrunkTransform(
      study->sourceBoundingFrameForNotebookZoom(study, notebook), notebook->view()->superview()->bounds());
  EXPECT_TRUE(EDNotebookZoomTest_near(EDNotebookZoomTest_shown(notebook->view()), shrunk));
  EXPECT_LT(shrunk.a, 0.5);
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("notebook-study-open-0"), QStringLiteral("notebook")));
  advance(kZoomTestDuration / 2);
  const CGAffineTransform half = EDNotebookZoomTest_shown(notebook->view());
  EXPECT_GT(half.a, shrunk.a + 0.05);
  EXPECT_LT(half.a, 0.95);
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("notebook-study-open-50"), QStringLiteral("notebook")));
  advance(kZoomTestDuration / 2 + 0.1);
  processEvents();
  EXPECT_TRUE(study->showingNotebook());
  EXPECT_EQ(study->openedCourse(), course);
  EXPECT_TRUE(CGAffineTransformIsIdentity(EDNotebookZoomTest_shown(notebook->view())));
  EXPECT_TRUE(matchesGolden(picture(), QStringLiteral("notebook-study-open-100"), QStringLiteral("notebook")));

  // The page's Library button: back to the library the same way, and the course list goes to
  // the cloud.
  const auto tablet = std::dynamic_pointer_cast<EDEnhancedNotebookViewController>(notebook);
  ASSERT_TRUE(tablet);
  const auto page = tablet->pageControllerForTabIndex(int(tablet->tabBarController()->selectedIndex()));
  ASSERT_TRUE(page);
  window->layoutIfNeeded();
  const CGRect library = page->libraryButton()->frameInView(nullptr);
  ASSERT_FALSE(CGRectIsNull(library));
  UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(library), CGRectGetMidY(library)));
  advance(kZoomTestDuration / 2);
  EXPECT_LT(EDNotebookZoomTest_shown(notebook->view()).a, 0.95);
  advance(kZoomTestDuration / 2 + 0.1);
  processEvents();
  EXPECT_TRUE(study->showingLibrary());
  EXPECT_EQ(cloud->take(), (QStringList{"SET c1", "SET course list"}));
}
