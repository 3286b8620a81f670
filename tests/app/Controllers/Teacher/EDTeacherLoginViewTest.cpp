// The developer sign-in panel: what reaches its delegate from the buttons and the return key,
// which controls a running sign-in disables, and the quick login from the developer's own
// account of the preferences and the credential store.

#include "../../Network/TeacherStateTest.h"

#include "Controllers/Teacher/EDTeacherLoginView.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSUserDefaults.h"

#include <vector>

using namespace lumora::test;

namespace {

class EDTeacherLoginTest_Delegate : public EDTeacherLoginViewDelegate {
public:
  void submitUsernamePassword(const QString &username, const QString &password) override {
    submitted.push_back({username, password});
  }
  void storeAuthLogin() override { ++storeLogins; }
  std::vector<std::pair<QString, QString>> submitted;
  int storeLogins = 0;
};

} // namespace

class EDTeacherLoginViewTest : public TeacherStateTest {
protected:
  void SetUp() override {
    TeacherStateTest::SetUp();
    panel = EDTeacherLoginView::make(CGRectMake(0, 0, 400, 500));
    panel->setLoginViewDelegate(delegate);
  }
  static void tap(const UIButtonPtr &button) { button->sendActionsForControlEvents(UIControlEventTouchUpInside); }

  std::shared_ptr<EDTeacherLoginTest_Delegate> delegate = std::make_shared<EDTeacherLoginTest_Delegate>();
  EDTeacherLoginViewPtr panel;
};

// One column 200 wide, 100 left of the middle, top to bottom as built.
TEST_F(EDTeacherLoginViewTest, TheControlsStandInOneColumn) {
  const std::vector<std::pair<UIViewPtr, CGFloat>> rows = {
      {panel->usernameField(), 100},    {panel->passwordField(), 132},
      {panel->loginButton(), 164},      {panel->environmentTitleLabel(), 196},
      {panel->environmentLabel(), 228}, {panel->tobren(), 260},
      {panel->velmar(), 305},           {panel->storeAuth(), 350}};
  for (const auto &[view, y] : rows) {
    SCOPED_TRACE(y);
    EXPECT_EQ(view->frame(), CGRectMake(100, y, 200, 30));
  }
  EXPECT_EQ(panel->loginProgress()->frame().origin, CGPointMake(302, 164));
  EXPECT_TRUE(panel->passwordField()->isSecureTextEntry());
}

// Return in the password field submits what both fields hold; in the user name it does nothing.
// Login submits, the store button asks for the store sign-in.
TEST_F(EDTeacherLoginViewTest, ReturnInThePasswordAndTheButtonsReachTheDelegate) {
  panel->usernameField()->setText("dev-teacher");
  panel->passwordField()->setText("s3cret %@");
  EXPECT_TRUE(panel->textFieldShouldReturn(panel->usernameField()));
  EXPECT_TRUE(delegate->submitted.empty());
  EXPECT_FALSE(panel->textFieldShouldReturn(panel->passwordField()));
  tap(panel->loginButton());
  tap(panel->storeAuth());
  tap(panel->velmar());
  const std::vector<std::pair<QString, QString>> expected(2, {"dev-teacher", "s3cret %@"});
  EXPECT_EQ(delegate->submitted, expected);
  EXPECT_EQ(delegate->storeLogins, 1);

  // Without a delegate every button does nothing.
  panel->setLoginViewDelegate({});
  for (const auto &button : {panel->loginButton(), panel->tobren(), panel->velmar(), panel->storeAuth()})
    tap(button);
  EXPECT_FALSE(panel->textFieldShouldReturn(panel->passwordField()));
  EXPECT_EQ(delegate->submitted.size(), 2u);
  EXPECT_EQ(delegate->storeLogins, 1);
}

// While a sign-in runs the fields, Login and the first quick login are off and the progress
// spins; the second quick login and the store button stay live.
TEST_F(EDTeacherLoginViewTest, ASignInInProgressKeepsTheLastTwoButtonsLive) {
  for (const bool enabled : {false, true}) {
    SCOPED_TRACE(enabled);
    panel->setControlsEnabled(enabled);
    EXPECT_EQ(panel->usernameField()->isEnabled(), enabled);
    EXPECT_EQ(panel->passwordField()->isEnabled(), enabled);
    EXPECT_EQ(panel->loginButton()->isEnabled(), enabled);
    EXPECT_EQ(panel->tobren()->isEnabled(), enabled);
    EXPECT_TRUE(panel->velmar()->isEnabled());
    EXPECT_TRUE(panel->storeAuth()->isEnabled());
    EXPECT_EQ(panel->loginProgress()->isHidden(), enabled);
    EXPECT_EQ(panel->loginProgress()->isAnimating(), !enabled);
  }
}

// The quick login takes the developer's account of this environment: the user name from the
// preferences, the password from the credential store; with either missing nothing is sent.
TEST_F(EDTeacherLoginViewTest, TheQuickLoginTakesTheDevelopersOwnAccount) {
  if (!LMRQXSession::isDeveloperBuild()) GTEST_SKIP() << "developer sign-in exists only in developer builds";
  LMRQXSession::sharedInstance()->setCurrentEnvironment(QStringLiteral("DEV"));
  tap(panel->tobren());
  EXPECT_TRUE(delegate->submitted.empty()) << "no account is built in";
  NSUserDefaults::standardUserDefaults()->setObject(QStringLiteral("dev-teacher"),
                                                    QStringLiteral("dev_username_preference"));
  tap(panel->tobren());
  EXPECT_TRUE(delegate->submitted.empty()) << "no password stored";
  credentials->setItem("secret", NSBundle::mainBundle()->bundleIdentifier(), QStringLiteral("dev_password_preference"));
  tap(panel->tobren());
  ASSERT_EQ(delegate->submitted.size(), 1u);
  EXPECT_EQ(delegate->submitted[0], std::make_pair(QStringLiteral("dev-teacher"), QStringLiteral("secret")));
  EXPECT_EQ(panel->usernameField()->text(), "dev-teacher");
}
