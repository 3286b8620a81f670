#include "StoreFixtureTest.h"

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Services/Credentials/CredentialStorage.h"
#include "Store/KSAuthenticateRequest.h"
#include "Store/KSAuthenticationPrompt.h"
#include "Store/KSLocalAccountStore.h"
#include "Store/KSStoreSettings.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIAlertWindow.h"

#include <QDir>
#include <QFile>

#include <deque>

using namespace lumora::test;

namespace {

// Answers each prompt with the next scripted credentials (nullopt: the user cancels).
class ScriptedPrompt final : public KSAuthenticationPrompt {
public:
  using Service = KSAuthenticationPrompt;
  void promptForCredentials(const QString &accountName, const QString &message, Completion completion) override {
    std::optional<KSAuthenticationCredentials> next;
    {
      std::lock_guard lock(mutex);
      asked.append(accountName);
      messages.append(message);
      if (!script.empty()) {
        next = script.front();
        script.pop_front();
      }
    }
    completion(next);
  }
  std::mutex mutex;
  std::deque<std::optional<KSAuthenticationCredentials>> script;
  QStringList asked;
  QStringList messages;
};

class SignInDelegate final : public KSAuthenticateRequestDelegate {
public:
  void didReceiveResponse(const KSAuthenticateRequestPtr &, const KSAuthenticateResponsePtr &r) override {
    std::lock_guard lock(mutex);
    responses.push_back(r);
  }
  size_t count() {
    std::lock_guard lock(mutex);
    return responses.size();
  }
  std::mutex mutex;
  std::vector<KSAuthenticateResponsePtr> responses;
};

} // namespace

class StoreSignInTest : public StoreServerTest {
protected:
  void SetUp() override {
    StoreServerTest::SetUp();
    token = NSNotificationCenter::defaultCenter()->addObserverForName(
        KSAccountStoreChangedNotification, {}, NSNotificationDelivery(), [this](const NSNotification &) { ++changes; });
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(token);
    StoreServerTest::TearDown();
  }
  KSAuthenticateResponsePtr signIn(KSAuthenticationContextPtr context) {
    auto request = std::make_shared<KSAuthenticateRequest>(std::move(context));
    auto delegate = std::make_shared<SignInDelegate>();
    request->setDelegate(delegate);
    EXPECT_TRUE(request->start());
    EXPECT_TRUE(runUntil([&] { return delegate->count() > 0; }, 0));
    waitForOtherThreads();
    EXPECT_EQ(delegate->count(), 1u);
    return delegate->responses.empty() ? nullptr : delegate->responses.front();
  }
  int signInPosts() const {
    int n = 0;
    for (const auto &r : server->requests())
      if (r.path == QLatin1String("/signin")) ++n;
    return n;
  }

  ScopedFake<ScriptedPrompt> prompt;
  std::atomic<int> changes = 0;
  NSNotificationObserverToken token;
};

// A refused name or password asks again with the store's reason; cancelling then ends the sign-in
// as cancelled.
TEST_F(StoreSignInTest, ScriptedPromptsAnswerSignedInOrCancelled) {
  const auto student = defaultStoreFixtureAccount();
  struct Case {
    const char *name;
    std::vector<std::optional<KSAuthenticationCredentials>> answers;
    KSAuthenticateResponseType type;
    int posts;
    QStringList messages;
  } cases[] = {
      {"cancelled", {std::nullopt}, KSAuthenticateResponseTypeCancelled, 0, {""}},
      {"wrong password, then cancelled",
       {KSAuthenticationCredentials{student.name, "guess"}, std::nullopt},
       KSAuthenticateResponseTypeCancelled,
       1,
       {"", "bad credentials"}},
      {"signed in",
       {KSAuthenticationCredentials{student.name, student.password}},
       KSAuthenticateResponseTypeSignedIn,
       1,
       {""}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearRequests();
    prompt->messages.clear();
    prompt->script.assign(c.answers.begin(), c.answers.end());
    auto response = signIn(KSAuthenticationContext::contextForSignIn());
    ASSERT_TRUE(response);
    EXPECT_EQ(response->authenticateResponseType(), c.type);
    EXPECT_EQ(signInPosts(), c.posts);
    EXPECT_EQ(prompt->messages, c.messages);
    const bool in = c.type == KSAuthenticateResponseTypeSignedIn;
    EXPECT_EQ(changes, in ? 1 : 0);
    EXPECT_EQ(KSAccountStore::defaultStore()->activeAccount() != nullptr, in);
  }
  // The name and password went in the body of an https POST to the store host.
  ASSERT_EQ(server->requests().size(), 1u);
  EXPECT_TRUE(server->requests()[0].tls);
  EXPECT_EQ(server->requests()[0].method, "POST");

  auto account = KSAccountStore::defaultStore()->activeAccount();
  ASSERT_TRUE(account);
  EXPECT_EQ(account->uniqueIdentifier(), student.dsid);
  EXPECT_EQ(account->accountName(), student.name);

  // Store requests carry the new identity.
  server->clearRequests();
  auto answer = send(KSMutableURLRequestProperties(NSURL::URLWithString("https://store.lumora.test/student/courses")));
  EXPECT_EQ(answer->response->statusCode(), 202); // not a store request: no identity
  KSMutableURLRequestProperties store(NSURL::URLWithString("https://store.lumora.test/student/courses"));
  store.setCorvaneStoreRequest(true);
  answer = send(store);
  ASSERT_TRUE(answer->response);
  EXPECT_EQ(answer->response->statusCode(), 200);

  // Account and token survive a relaunch; the password was never written.
  const QString file = QDir(platform::dataDirectory()).filePath("Library/Store/accounts.plist");
  EXPECT_EQ(modeOf(file), 0600u);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray saved = f.readAll();
  EXPECT_FALSE(saved.contains(student.password.toUtf8()));
  EXPECT_FALSE(saved.contains(student.token));
  KSLocalAccountStore relaunched;
  ASSERT_TRUE(relaunched.activeAccount());
  EXPECT_EQ(relaunched.activeAccount()->uniqueIdentifier(), student.dsid);
  EXPECT_EQ(relaunched.sessionTokenForAccount(*relaunched.activeAccount()), student.token);
}

TEST_F(StoreSignInTest, AnAccountContextAsksForThatAccount) {
  const auto student = defaultStoreFixtureAccount();
  prompt->script.push_back(KSAuthenticationCredentials{student.name, student.password});
  ASSERT_TRUE(signIn(KSAuthenticationContext::contextForSignIn()));
  changes = 0;
  auto context = std::make_shared<KSMutableAuthenticationContext>(KSAccountStore::defaultStore()->activeAccount());
  context->setPromptStyle(1);
  prompt->script.push_back(KSAuthenticationCredentials{student.name, student.password});
  auto response = signIn(context);
  EXPECT_EQ(response->authenticateResponseType(), KSAuthenticateResponseTypeSignedIn);
  EXPECT_EQ(prompt->asked.last(), student.name);
  EXPECT_EQ(changes, 0); // the same account again

  KSAccountStore::defaultStore()->signOut();
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(KSAccountStore::defaultStore()->activeAccount());
}

// The password goes nowhere but an https store host.
TEST_F(StoreSignInTest, AnUntrustedSignInURLIsNeverSent) {
  const auto saved = KSStoreSettings::current();
  for (const char *url : {"http://store.lumora.test/signin", "https://feeds.other.test/signin"}) {
    SCOPED_TRACE(url);
    auto settings = saved;
    settings.signInURL = NSURL::URLWithString(QString::fromLatin1(url));
    KSStoreSettings::setCurrent(settings);
    server->clearRequests();
    prompt->script.push_back(KSAuthenticationCredentials{"student@lumora.test", "open sesame"});
    auto response = signIn(KSAuthenticationContext::contextForSignIn());
    EXPECT_EQ(response->authenticateResponseType(), KSAuthenticateResponseTypeFailed);
    EXPECT_EQ(server->requestCount(), 0);
  }
  KSStoreSettings::setCurrent(saved);
}

// Another writer of the accounts file (a sign-out elsewhere): a reload notices the change once.
TEST_F(StoreSignInTest, AReloadPostsAChangedActiveAccountOnce) {
  const auto student = defaultStoreFixtureAccount();
  prompt->script.push_back(KSAuthenticationCredentials{student.name, student.password});
  ASSERT_TRUE(signIn(KSAuthenticationContext::contextForSignIn()));
  auto store = KSAccountStore::defaultStore();
  store->reloadAccounts();
  EXPECT_EQ(changes, 1); // unchanged by the reload
  auto other = std::make_shared<KSLocalAccountStore>();
  other->signOut();
  store->reloadAccounts();
  store->reloadAccounts();
  EXPECT_EQ(changes, 3); // the other store's sign-out, then this store's reload
  EXPECT_FALSE(store->activeAccount());
}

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

  std::shared_ptr<SignInDelegate> start(KSAuthenticationContextPtr context) {
    auto request = std::make_shared<KSAuthenticateRequest>(std::move(context));
    auto delegate = std::make_shared<SignInDelegate>();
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
  KSAuthenticateResponsePtr outcome(const std::shared_ptr<SignInDelegate> &delegate) {
    EXPECT_TRUE(runUntil([&] { return delegate->count() > 0; }));
    waitForOtherThreads();
    return delegate->count() ? delegate->responses.front() : nullptr;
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
  EXPECT_EQ(delegate->count(), 0u) << "a refusal is no outcome yet";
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
