#include "FakeCredentialStorage.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSUserDefaults.h"
#include "Network/LMRQxAuthTokenStorage.h"
#include "Services/Credentials/CredentialStore.h"
#include "Services/ServiceRegistry.h"

#include <QFile>

#include <sys/stat.h>

using namespace lumora::test;

namespace {

class LMRQxAuthTokenStorageTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
  }
  static QString service() { return NSBundle::mainBundle()->bundleIdentifier(); }
  static QByteArray preferencesFileBytes() {
    QFile file(NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true).value(0) +
               QStringLiteral("/Preferences/") + service() + QStringLiteral(".plist"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

TEST_F(LMRQxAuthTokenStorageTest, TheLegacyPlainTokenMovesIntoTheCredentialFilesOnce) {
  NSUserDefaults::standardUserDefaults()->setObject(QStringLiteral("legacy-qx-token"), kLMRQxAuthTokenKey);
  ASSERT_TRUE(preferencesFileBytes().contains("legacy-qx-token"));

  EXPECT_EQ(LMRQxAuthTokenStorage::storedToken(), QStringLiteral("legacy-qx-token"));
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey(kLMRQxAuthTokenKey).isValid());
  EXPECT_FALSE(preferencesFileBytes().contains("legacy-qx-token")); // gone from the plain file too
  const auto store = std::dynamic_pointer_cast<platform::CredentialStore>(
      platform::ServiceRegistry::service<platform::CredentialStorage>());
  ASSERT_TRUE(store);
  const QString item = store->pathForItem(service(), kLMRQxAuthTokenKey);
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(item).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  // The next launch reads it from the credential store.
  NSUserDefaults::resetStandardUserDefaults();
  platform::ServiceRegistry::install(std::shared_ptr<platform::CredentialStorage>());
  EXPECT_EQ(LMRQxAuthTokenStorage::storedToken(), QStringLiteral("legacy-qx-token"));
}

TEST_F(LMRQxAuthTokenStorageTest, StoringClearingAndAFailingStore) {
  ScopedFake<FakeCredentialStorage> store;
  NSUserDefaults::standardUserDefaults()->setObject(QStringLiteral("stale"), kLMRQxAuthTokenKey);
  ASSERT_TRUE(LMRQxAuthTokenStorage::setStoredToken(QStringLiteral("fresh")));
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey(kLMRQxAuthTokenKey).isValid());
  EXPECT_EQ(LMRQxAuthTokenStorage::storedToken(), QStringLiteral("fresh"));

  ASSERT_TRUE(LMRQxAuthTokenStorage::setStoredToken(QString()));
  EXPECT_EQ(store->item(service(), kLMRQxAuthTokenKey), QByteArray("")); // cleared is "", not removed
  EXPECT_TRUE(LMRQxAuthTokenStorage::storedToken().isNull());

  // A store that fails keeps the plain token where it is, for a later attempt.
  NSUserDefaults::standardUserDefaults()->setObject(QStringLiteral("legacy"), kLMRQxAuthTokenKey);
  store->setFailing(true);
  EXPECT_TRUE(LMRQxAuthTokenStorage::storedToken().isNull());
  EXPECT_FALSE(LMRQxAuthTokenStorage::setStoredToken(QStringLiteral("new")));
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey(kLMRQxAuthTokenKey), QStringLiteral("legacy"));
  store->setFailing(false);
  EXPECT_EQ(LMRQxAuthTokenStorage::storedToken(), QString()); // the stored "" wins over the stale plain copy
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey(kLMRQxAuthTokenKey).isValid());
}

} // namespace
