#include "TouchWindowTest.h"

#include "Network/EDStoreBagController.h"
#include "Network/LMRLoginService.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/_UIAlertWindow.h"

#include <optional>

using namespace lumora::test;

namespace {

// What the login reactions asked of the application's screens.
class FakeLoginScreens final : public LMRLoginServiceScreens {
public:
  void switchToTeacherViewController(std::function<void()> then) override {
    calls << QStringLiteral("teacher workspace");
    if (then) then();
  }
  void showAddCourse() override { calls << QStringLiteral("add course"); }
  void switchToStudentLibraryViewController() override { calls << QStringLiteral("student library"); }
  UIViewControllerPtr studyTopViewController() override { return studyTop; }
  UIViewControllerPtr libraryViewController() override { return library; }
  UIViewControllerPtr coldStartTermsViewController(NSUInteger nextStep, std::function<void(bool)> done) override {
    calls << QStringLiteral("terms %1").arg(nextStep);
    finish = std::move(done);
    return shown = std::make_shared<UIViewController>();
  }
  UIViewControllerPtr coldStartEditInstructorProfileViewController(NSUInteger nextStep,
                                                                   std::function<void(bool)> done) override {
    calls << QStringLiteral("profile %1").arg(nextStep);
    finish = std::move(done);
    return shown = std::make_shared<UIViewController>();
  }
  UIColorPtr teacherFormBackgroundColor() override { return UIColor::colorWithWhite(0.9, 1); }
  void openURL(const NSURL &url) override { calls << QStringLiteral("open ") + url.absoluteString(); }

  QStringList calls;
  std::function<void(bool)> finish; // what the onboarding screens call when they are done
  UIViewControllerPtr shown;
  UIViewControllerPtr studyTop = std::make_shared<UIViewController>();
  UIViewControllerPtr library = std::make_shared<UIViewController>();
};

class BagWithLearnMore final : public EDStoreBagController {
public:
  QVariant cachedValueForKey(const QString &key) const override {
    return key == QLatin1String("lumora-learn-more") ? QVariant(QStringLiteral("https://www.lumora.test/learn-more"))
                                                     : QVariant();
  }
};

UIAlertViewPtr findAlert(const UIViewPtr &view) {
  if (auto alert = std::dynamic_pointer_cast<UIAlertView>(view); alert && alert->isVisible()) return alert;
  for (const auto &subview : view->subviews())
    if (auto alert = findAlert(subview)) return alert;
  return nullptr;
}

} // namespace

class LMRLoginServiceReactionsTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    window->makeKeyAndVisible();
    window->addSubview(screens->studyTop->view());
    window->addSubview(screens->library->view());
    LMRLoginService::setScreens(screens);
  }
  void TearDown() override {
    EXPECT_EQ(_UIAlertWindow::current(), nullptr) << "an alert was left up";
    LMRLoginService::setScreens({});
    EDStoreBagController::setSharedInstance(nullptr);
    TouchWindowTest::TearDown();
  }
  // Runs the reaction; the completion's answer, if it has come.
  void react(NSUInteger state, bool thenCreateCourse) {
    LMRLoginService::sharedInstance()->handleLoginState(state, thenCreateCourse, [this](bool success) {
      ++completions;
      answer = success;
    });
    EXPECT_EQ(completions, 0) << "answered inside the call, not on the main queue";
    advance(1);
  }
  UIAlertViewPtr shownAlert() const {
    const auto window = _UIAlertWindow::current();
    return window ? findAlert(window) : nullptr;
  }
  void tap(const UIAlertViewPtr &alert, NSInteger index) {
    UIEventGenerator(_UIAlertWindow::current()).tapView(alert->buttonViewAtIndex(index));
    advance(1);
  }
  static QStringList buttons(const UIAlertViewPtr &alert) {
    QStringList titles;
    for (NSInteger i = 0; i < alert->numberOfButtons(); ++i)
      titles << alert->buttonTitleAtIndex(i);
    return titles;
  }

  std::shared_ptr<FakeLoginScreens> screens = std::make_shared<FakeLoginScreens>();
  int completions = 0;
  std::optional<bool> answer;
};

TEST_F(LMRLoginServiceReactionsTest, StatesWithoutADialog) {
  struct Case {
    NSUInteger state;
    bool thenCreateCourse;
    QStringList calls;
    std::optional<bool> answer;
  } cases[] = {
      {LMRLoginStateLoggedIn, false, {}, true},
      {LMRLoginStateLoggedIn, true, {"teacher workspace", "add course"}, true},
      {LMRLoginStateCancelled, true, {}, false},
      {LMRLoginStateAuthenticationFailed, false, {}, false},
      {LMRLoginStateNeedsNewTerms, false, {"terms 1"}, std::nullopt},
      {LMRLoginStateNeedsNewTerms, true, {"terms 4"}, std::nullopt},
      {17, true, {}, std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << (c.thenCreateCourse ? " then create" : ""));
    screens->calls.clear();
    completions = 0;
    answer.reset();
    react(c.state, c.thenCreateCourse);
    EXPECT_EQ(screens->calls, c.calls);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(completions, c.answer ? 1 : 0);
    EXPECT_FALSE(shownAlert());
  }
}

TEST_F(LMRLoginServiceReactionsTest, TheTermsScreenIsAFormSheetOverTheStudyNavigationAndAnswersWhenDone) {
  react(LMRLoginStateNeedsNewTerms, true);
  ASSERT_TRUE(screens->shown);
  const auto presented = screens->studyTop->presentedViewController();
  ASSERT_TRUE(presented);
  const auto navigation = std::dynamic_pointer_cast<UINavigationController>(presented);
  ASSERT_TRUE(navigation);
  EXPECT_EQ(navigation->topViewController(), screens->shown);
  EXPECT_EQ(navigation->modalPresentationStyle(), UIModalPresentationFormSheet);
  screens->finish(true);
  EXPECT_EQ(answer, true);
  screens->studyTop->dismissViewControllerAnimatedCompletion(false);
  advance(1);
}

TEST_F(LMRLoginServiceReactionsTest, AnErrorShowsTheConnectionAlert) {
  react(LMRLoginStateError, false);
  EXPECT_EQ(answer, false);
  const auto alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "Unable to Connect to Lumora");
  EXPECT_EQ(alert->message(), "Try again later.");
  EXPECT_EQ(buttons(alert), QStringList{"OK"});
  tap(alert, 0);
  EXPECT_EQ(completions, 1);
}

TEST_F(LMRLoginServiceReactionsTest, TheSignUpAlertLeadsToTheProfileStepOrTheLearnMorePage) {
  struct Case {
    const char *name;
    bool thenCreateCourse;
    bool bagHasPage;
    NSInteger button;
    QStringList calls;
    std::optional<bool> answer;
  } cases[] = {
      {"cancel", false, true, 0, {"student library"}, false},
      {"sign up", false, true, 1, {"student library", "profile 1"}, std::nullopt},
      {"sign up, then a course", true, true, 1, {"student library", "profile 2"}, std::nullopt},
      {"learn more", false, true, 2, {"student library", "open https://www.lumora.test/learn-more"}, false},
      {"learn more without a bag value",
       true,
       false,
       2,
       {"student library", "open " + LMRLoginService::learnMoreFallbackURL().absoluteString()},
       false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EDStoreBagController::setSharedInstance(c.bagHasPage ? std::make_shared<BagWithLearnMore>()
                                                         : std::make_shared<EDStoreBagController>());
    screens->calls.clear();
    completions = 0;
    answer.reset();
    react(LMRLoginStateNeedsColdStart, c.thenCreateCourse);
    const auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_FALSE(alert->title().isEmpty());
    EXPECT_FALSE(alert->message().isEmpty());
    EXPECT_EQ(buttons(alert), (QStringList{"Cancel", "Sign Up", "Learn More"}));
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(completions, 0);
    tap(alert, c.button);
    EXPECT_EQ(screens->calls, c.calls);
    EXPECT_EQ(answer, c.answer);
    if (c.button != 1) continue;
    const auto presented = screens->library->presentedViewController();
    ASSERT_TRUE(presented);
    EXPECT_EQ(std::dynamic_pointer_cast<UINavigationController>(presented)->topViewController(), screens->shown);
    screens->finish(true);
    EXPECT_EQ(answer, true);
    screens->library->dismissViewControllerAnimatedCompletion(false);
    advance(1);
  }
}
