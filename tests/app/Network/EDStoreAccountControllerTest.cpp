#include "TeacherStateTest.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSNotificationCenter.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Network/LMRQxAuthTokenStorage.h"
#include "Network/LMRTeacherSessionData.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRTeacher.h"

using namespace lumora::test;

class EDStoreAccountControllerTest : public TeacherStateTest {
protected:
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    TeacherStateTest::TearDown();
  }
  // Counts the controller's announcements from now on.
  void countChanges() {
    NSNotificationCenter::defaultCenter()->addObserver(
        this, [this](const NSNotification &) { ++changes; }, kEDStoreAccountDidChangeNotification);
  }
  // What a teacher sign-in of that account leaves stored.
  static void storeTeacherOf(const QString &accountID) {
    LMRDefaultsTeacherStatus::setTeacher(true);
    LMRDefaultsTeacherStatus::setAccountID(accountID);
    ASSERT_TRUE(LMRDefaultsTeacherStatus::setQxAuthToken(QStringLiteral("tok")));
  }
  static void expectTeacherForgotten() {
    EXPECT_FALSE(LMRDefaultsTeacherStatus::isTeacher());
    EXPECT_EQ(LMRDefaultsTeacherStatus::accountID(), QStringLiteral(""));
    EXPECT_EQ(LMRQxAuthTokenStorage::storedToken(), QString());
  }
  int changes = 0;
};

TEST_F(EDStoreAccountControllerTest, TheIdentifierIsSeededUnlessTheStoredTeacherIsAnotherAccount) {
  struct Case {
    const char *name;
    KSAccountPtr active;
    QVariant storedAccountID; // invalid: never stored
    bool loggedIn;
  } cases[] = {
      {"signed out", nullptr, QVariant(), false},
      {"no teacher stored", account(42), QVariant(), true},
      {"the stored teacher's account", account(42), QStringLiteral("42"), true},
      {"another account's teacher", account(42), QStringLiteral("7"), false},
      {"teacher state cleared", account(42), QStringLiteral(""), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    NSUserDefaults::resetStandardUserDefaults();
    if (c.storedAccountID.isValid()) LMRDefaultsTeacherStatus::setAccountID(c.storedAccountID);
    accounts->switchTo(c.active);
    const auto controller = std::make_shared<EDStoreAccountController>();
    EXPECT_EQ(controller->isLoggedIn(), c.loggedIn);
    EXPECT_EQ(controller->studentID(), c.loggedIn ? QStringLiteral("42") : QString());
  }
}

TEST_F(EDStoreAccountControllerTest, AccountChangesAreAnnouncedAndForgetTheTeacher) {
  struct Case {
    const char *name;
    KSAccountPtr before, after;
    bool teacherStored;
    bool changed;
  } cases[] = {
      {"signed in", nullptr, account(42), false, true},
      {"signed out", account(42), nullptr, false, true},
      {"another account", account(42), account(7), false, true},
      {"the same account again", account(42), account(42), false, false},
      {"still signed out", nullptr, nullptr, false, false},
      {"still signed out with a teacher stored", nullptr, nullptr, true, true},
      {"a teacher signs out", account(42), nullptr, true, true},
      {"the teacher's account again", account(42), account(42), true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    NSUserDefaults::resetStandardUserDefaults();
    accounts->switchTo(c.before);
    EDStoreAccountController::setSharedInstance(nullptr);
    if (c.teacherStored) storeTeacherOf(QStringLiteral("42"));
    const auto controller = EDStoreAccountController::sharedInstance();
    changes = 0;
    countChanges();
    controller->activeAccountChanged(c.after);
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    EXPECT_EQ(changes, c.changed ? 1 : 0);
    EXPECT_EQ(controller->studentID(), c.after ? QString::number(c.after->uniqueIdentifier()) : QString());
    if (c.teacherStored && c.changed) {
      expectTeacherForgotten();
    } else if (c.teacherStored) {
      EXPECT_TRUE(LMRDefaultsTeacherStatus::isTeacher());
      EXPECT_EQ(LMRDefaultsTeacherStatus::qxAuthToken(), QStringLiteral("tok"));
    }
  }
}

// The signed-in session alone is reason enough to forget, even before the stored flag is set.
TEST_F(EDStoreAccountControllerTest, SigningOutEmptiesASignedInTeacherSession) {
  accounts->switchTo(account(42));
  const auto controller = EDStoreAccountController::sharedInstance();
  const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
  data->setTeacher(std::make_shared<LMRTeacher>());
  auto course = std::make_shared<LMRLiteCourse>();
  course->setTeacherRole("OWNER");
  data->setCurrentLiteCourses({course});
  LMRDefaultsTeacherStatus::setAccountID(QStringLiteral("42"));
  ASSERT_TRUE(LMRDefaultsTeacherStatus::setQxAuthToken(QStringLiteral("tok")));
  countChanges();
  accounts->signOut();
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(LMRQXSession::sharedInstance()->isLoggedInTeacher());
  EXPECT_TRUE(data->currentLiteCourses().isEmpty());
  EXPECT_TRUE(data->currentFilteredLiteCourses().isEmpty());
  expectTeacherForgotten();
}

TEST_F(EDStoreAccountControllerTest, TheFirstCheckAfterLaunchClearsAnotherAccountsTeacher) {
  storeTeacherOf(QStringLiteral("7"));
  accounts->switchTo(account(42));
  const auto controller = EDStoreAccountController::sharedInstance();
  EXPECT_FALSE(controller->isLoggedIn());
  countChanges();
  controller->reloadAccounts();
  EXPECT_EQ(accounts->reloadCount(), 1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(controller->studentID(), QStringLiteral("42"));
  expectTeacherForgotten();
  controller->reloadAccounts();
  EXPECT_EQ(changes, 1);
}

TEST_F(EDStoreAccountControllerTest, TheStoresNotificationDrivesTheCheckAndObserversMayCheckAgain) {
  const auto controller = EDStoreAccountController::sharedInstance();
  // A screen that reloads the accounts when told of a change must not hang the controller.
  NSNotificationCenter::defaultCenter()->addObserver(
      this,
      [this, controller](const NSNotification &n) {
        EXPECT_EQ(n.object().sharedAs<EDStoreAccountController>(), controller);
        ++changes;
        controller->reloadAccounts();
      },
      kEDStoreAccountDidChangeNotification);
  accounts->switchTo(account(42));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(controller->studentID(), QStringLiteral("42"));
  accounts->signOut();
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(controller->isLoggedIn());
}
