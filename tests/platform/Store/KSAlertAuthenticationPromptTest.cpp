#include "StoreFixtureTest.h"

#include "Store/KSAlertAuthenticationPrompt.h"
#include "Store/KSAuthenticateRequest.h"
#include "Store/KSLocalAccountStore.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIAlertWindow.h"

#include <QFile>

using namespace lumora::test;

namespace {

class Delegate final : public KSAuthenticateRequestDelegate {
public:
  void didReceiveResponse(const KSAuthenticateRequestPtr &, const KSAuthenticateResponsePtr &r) override {
    std::lock_guard lock(mutex);
    responses.push_back(r);
  }
  KSAuthenticateResponsePtr response() {
    std::lock_guard lock(mutex);
    return responses.empty() ? nullptr : responses.front();
  }
  std::mutex mutex;
  std::vector<KSAuthenticateResponsePtr> responses;
};

} // namespace

// The store's sign-in dialog, answered by taps and typing as a user would, against the fixture's
// store account.
class KSAlertAuthenticationPromptTest : public StoreServerTest {
protected:
  void SetUp() override {
    StoreServerTest::SetUp();
    platform::resetTouches();
    useDevice(QStringLiteral("phone"));
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(std::make_shared<UIViewController>());
    window->makeKeyAndVisible();
    advance(1);
  }
  void TearDown() override {
    EXPECT_EQ(_UIAlertWindow::current(), nullptr) << "a sign-in alert was left up";
    _UIAlertWindow::reset();
    window.reset();
    platform::resetTouches();
    StoreServerTest::TearDown();
  }

  std::shared_ptr<Delegate> start(KSAuthenticationContextPtr context) {
    auto request = std::make_shared<KSAuthenticateRequest>(std::move(context));
    auto delegate = std::make_shared<Delegate>();
    request->setDelegate(delegate);
    EXPECT_TRUE(request->start());
    requests.push_back(request);
    return delegate;
  }
  // The sign-in alert, once it shows.
  UIAlertViewPtr shownAlert() {
    UIAlertViewPtr shown;
    EXPECT_TRUE(runUntil([&] {
      shown = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top());
      return shown && shown->isVisible();
    }));
    return shown;
  }
  // Types into a field of the alert (the field takes the keys after a tap) and taps a button.
  void type(const UIAlertViewPtr &alert, NSInteger field, const QString &text) {
    UIEventGenerator events(_UIAlertWindow::current());
    events.tapView(alert->textFieldAtIndex(field));
    advance(0.5);
    events.typeText(text);
  }
  void tap(const UIAlertViewPtr &alert, NSInteger button) {
    UIEventGenerator(_UIAlertWindow::current()).tapView(alert->buttonViewAtIndex(button));
    advance(1); // the alert fades out
  }
  KSAuthenticateResponsePtr outcome(const std::shared_ptr<Delegate> &delegate) {
    EXPECT_TRUE(runUntil([&] { return delegate->response() != nullptr; }));
    waitForOtherThreads();
    return delegate->response();
  }

  UIWindowPtr window;
  std::vector<KSAuthenticateRequestPtr> requests;
};

// Name and a secure password; a wrong password shows the store's reason with the name kept, and
// the right one signs in. The password is not kept in the dialog once it was handed over.
TEST_F(KSAlertAuthenticationPromptTest, AWrongPasswordAsksAgainWithTheStoresReason) {
  const auto student = defaultStoreFixtureAccount();
  const auto delegate = start(KSAuthenticationContext::contextForSignIn());
  auto alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), QStringLiteral("Sign In"));
  ASSERT_TRUE(alert->textFieldAtIndex(1));
  EXPECT_TRUE(alert->textFieldAtIndex(0)->text().isEmpty());
  EXPECT_FALSE(alert->textFieldAtIndex(0)->isSecureTextEntry());
  EXPECT_TRUE(alert->textFieldAtIndex(1)->isSecureTextEntry());
  EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), QStringLiteral("Cancel"));
  EXPECT_EQ(alert->buttonTitleAtIndex(alert->firstOtherButtonIndex()), QStringLiteral("Sign In"));
  type(alert, 0, student.name);
  type(alert, 1, QStringLiteral("guess"));
  const auto first = alert;
  tap(alert, alert->firstOtherButtonIndex());
  EXPECT_TRUE(first->textFieldAtIndex(1)->text().isEmpty());

  alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_NE(alert, first);
  EXPECT_EQ(alert->message(), QStringLiteral("bad credentials"));
  EXPECT_EQ(alert->textFieldAtIndex(0)->text(), student.name);
  EXPECT_EQ(delegate->response(), nullptr) << "a refusal is no outcome yet";
  type(alert, 1, student.password);
  tap(alert, alert->firstOtherButtonIndex());

  const auto response = outcome(delegate);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->authenticateResponseType(), KSAuthenticateResponseTypeSignedIn);
  const auto account = KSAccountStore::defaultStore()->activeAccount();
  ASSERT_TRUE(account);
  EXPECT_EQ(account->uniqueIdentifier(), student.dsid);
  int posts = 0;
  for (const auto &r : server->requests())
    posts += r.path == QLatin1String("/signin");
  EXPECT_EQ(posts, 2);
}

// Signing in again for a known account fills its name in; Cancel ends the sign-in as cancelled
// and sends nothing.
TEST_F(KSAlertAuthenticationPromptTest, CancelSendsNothing) {
  const auto student = defaultStoreFixtureAccount();
  auto context =
      std::make_shared<KSMutableAuthenticationContext>(std::make_shared<KSAccount>(student.dsid, student.name));
  context->setPromptStyle(1);
  const auto delegate = start(context);
  const auto alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->textFieldAtIndex(0)->text(), student.name);
  EXPECT_TRUE(alert->message().contains(student.name));
  tap(alert, alert->cancelButtonIndex());
  const auto response = outcome(delegate);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->authenticateResponseType(), KSAuthenticateResponseTypeCancelled);
  EXPECT_EQ(server->requestCount(), 0);
  EXPECT_FALSE(KSAccountStore::defaultStore()->activeAccount());
}
