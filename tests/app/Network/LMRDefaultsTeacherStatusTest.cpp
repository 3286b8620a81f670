#include "TeacherStateTest.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNull.h"
#include "Network/LMRDefaultsTeacherStatus.h"
#include "Network/LMRQxAuthTokenStorage.h"

using namespace lumora::test;

class LMRDefaultsTeacherStatusTest : public TeacherStateTest {
protected:
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    TeacherStateTest::TearDown();
  }
};

TEST_F(LMRDefaultsTeacherStatusTest, TheFlagIsAnnouncedOnlyWhenItChanges) {
  QVariantList announced;
  LMRDefaultsTeacherStatus::registerForIsTeacherUpdated(this, [&](const NSNotification &n) {
    EXPECT_EQ(n.object(), LMRDefaultsTeacherStatus::classObject());
    announced.append(n.userInfo().value(IS_TEACHER_CHANGED_NOTIFICATION_DATA));
  });
  EXPECT_FALSE(LMRDefaultsTeacherStatus::isTeacher());
  LMRDefaultsTeacherStatus::setTeacher(false); // absent already counts as NO
  LMRDefaultsTeacherStatus::setTeacher(true);
  EXPECT_EQ(announced, QVariantList{true}); // synchronously, on the caller's thread
  LMRDefaultsTeacherStatus::setTeacher(true);
  LMRDefaultsTeacherStatus::setTeacher(false);
  EXPECT_EQ(announced, (QVariantList{true, false}));
  EXPECT_FALSE(LMRDefaultsTeacherStatus::isTeacher());
}

TEST_F(LMRDefaultsTeacherStatusTest, AccountIDsAreStoredAsTheHashOfTheTrimmedID) {
  const QString hashOf42 = QStringLiteral("73475cb40a568e8da8a045ced110137e159f890ac4da883b6b17dc651b3a8049");
  EXPECT_EQ(LMRDefaultsTeacherStatus::hashedString(QStringLiteral("42")), hashOf42);
  EXPECT_TRUE(LMRDefaultsTeacherStatus::hashedString(QStringLiteral("4\u00e92")).isNull()); // not ASCII
  EXPECT_TRUE(LMRDefaultsTeacherStatus::accountID().isNull());                              // never stored

  struct Case {
    const char *name;
    QVariant id;
    QString stored;
  } cases[] = {
      {"blanks and newline around", QStringLiteral(" 42\n"), hashOf42}, {"a number", 42, hashOf42},
      {"only blanks", QStringLiteral(" \t\n"), QStringLiteral("")},     {"missing", QVariant(), QStringLiteral("")},
      {"the null marker", NSNull::null(), QStringLiteral("")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    LMRDefaultsTeacherStatus::setAccountID(c.id);
    EXPECT_EQ(LMRDefaultsTeacherStatus::accountID(), c.stored);
    EXPECT_FALSE(LMRDefaultsTeacherStatus::accountID().isNull());
  }
  LMRDefaultsTeacherStatus::setAccountID(QStringLiteral("42"));
  EXPECT_TRUE(LMRDefaultsTeacherStatus::isSavedAccountEqualToAccountId(QStringLiteral(" 42 ")));
  EXPECT_FALSE(LMRDefaultsTeacherStatus::isSavedAccountEqualToAccountId(QStringLiteral("43")));
  LMRDefaultsTeacherStatus::setAccountID(QString());
  // A cleared id matches nothing, the empty id included.
  EXPECT_FALSE(LMRDefaultsTeacherStatus::isSavedAccountEqualToAccountId(QString()));
  EXPECT_FALSE(LMRDefaultsTeacherStatus::isSavedAccountEqualToAccountId(QStringLiteral("")));
}

TEST_F(LMRDefaultsTeacherStatusTest, TheTokenIsOfferedOnlyToTheAccountThatSignedIn) {
  accounts->switchTo(account(42));
  LMRDefaultsTeacherStatus::setAccountID(QStringLiteral("42"));
  ASSERT_TRUE(LMRDefaultsTeacherStatus::setQxAuthToken(QStringLiteral("tok-42")));
  // In the credential store, never in the plain preferences.
  EXPECT_EQ(credentials->item(NSBundle::mainBundle()->bundleIdentifier(), kLMRQxAuthTokenKey), "tok-42");
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey(kLMRQxAuthTokenKey).isValid());

  struct Case {
    const char *name;
    KSAccountPtr active;
    QString expected;
  } cases[] = {
      {"the same account", account(42), QStringLiteral("tok-42")},
      {"another account", account(7), QString()},
      {"signed out", nullptr, QString()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EDStoreAccountController::setSharedInstance(nullptr);
    accounts->switchTo(c.active);
    EXPECT_EQ(LMRDefaultsTeacherStatus::isSameTeacherAsBefore(), !c.expected.isNull());
    EXPECT_EQ(LMRDefaultsTeacherStatus::qxAuthToken(), c.expected);
    EXPECT_EQ(LMRQxAuthTokenStorage::storedToken(), QStringLiteral("tok-42")); // stays stored
  }

  EDStoreAccountController::setSharedInstance(nullptr);
  accounts->switchTo(account(42));
  ASSERT_TRUE(LMRDefaultsTeacherStatus::setQxAuthToken(QString()));
  EXPECT_EQ(credentials->item(NSBundle::mainBundle()->bundleIdentifier(), kLMRQxAuthTokenKey), "");
  EXPECT_TRUE(LMRDefaultsTeacherStatus::qxAuthToken().isNull());
}

TEST_F(LMRDefaultsTeacherStatusTest, APlainTokenLeavesThePreferencesAlsoWhenAnotherAccountAsks) {
  LMRDefaultsTeacherStatus::setAccountID(QStringLiteral("42"));
  NSUserDefaults::standardUserDefaults()->setObject(QStringLiteral("legacy"), kLMRQxAuthTokenKey);
  accounts->switchTo(account(7));
  EXPECT_TRUE(LMRDefaultsTeacherStatus::qxAuthToken().isNull());
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey(kLMRQxAuthTokenKey).isValid());
  EDStoreAccountController::setSharedInstance(nullptr);
  accounts->switchTo(account(42));
  EXPECT_EQ(LMRDefaultsTeacherStatus::qxAuthToken(), QStringLiteral("legacy"));
}
