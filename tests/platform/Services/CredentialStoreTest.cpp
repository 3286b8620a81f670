#include "FakeCredentialStorage.h"
#include "LumoraTest.h"

#include "Foundation/NSData.h"
#include "Foundation/NSUserDefaults.h"
#include "Services/Credentials/CredentialStore.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using namespace lumora::test;
using platform::CredentialStore;

namespace {

const QString kService = QStringLiteral("com.zelvar.lumora");
const QString kAccount = QStringLiteral("defaults_qx_auth_token");

mode_t modeOf(const QString &path) {
  struct stat info {};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
  return info.st_mode & 07777;
}

QStringList filesIn(const QString &folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

class CredentialStoreTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    store = std::make_unique<CredentialStore>(folder());
  }
  QString folder() const { return dataDir() + QStringLiteral("/Library/Credentials"); }
  QString serviceFolder() const { return folder() + QLatin1Char('/') + kService; }
  std::optional<QByteArray> read(const QString &account = kAccount) { return store->secretForItem(kService, account); }

  std::unique_ptr<CredentialStore> store;
};

// Also with a umask that would leave files readable by everyone.
TEST_F(CredentialStoreTest, OwnerOnlyFoldersAndFilesWhateverTheUmask) {
  for (const mode_t mask : {mode_t(022), mode_t(0)}) {
    SCOPED_TRACE(mask);
    QDir(folder()).removeRecursively();
    const mode_t saved = ::umask(mask);
    ASSERT_TRUE(store->setSecretForItem("s3cret", kService, kAccount));
    ::umask(saved);
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(serviceFolder()), 0700u);
    EXPECT_EQ(modeOf(store->pathForItem(kService, kAccount)), 0600u);
    EXPECT_EQ(filesIn(serviceFolder()), QStringList{kAccount + QStringLiteral(".secret")});
  }
  // A folder an older build left wider is tightened at the next write.
  ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
  ASSERT_TRUE(store->setSecretForItem("again", kService, kAccount));
  EXPECT_EQ(modeOf(folder()), 0700u);
}

TEST_F(CredentialStoreTest, ItemsPerServiceAndAccount) {
  NSErrorPtr error;
  EXPECT_FALSE(store->secretForItem(kService, kAccount, &error));
  EXPECT_FALSE(error); // absent is no failure
  ASSERT_TRUE(store->setSecretForItem("one", kService, kAccount));
  ASSERT_TRUE(store->setSecretForItem("two", kService, QStringLiteral("other")));
  ASSERT_TRUE(store->setSecretForItem("three", QStringLiteral("com.zelvar.store"), kAccount));
  ASSERT_TRUE(store->setSecretForItem("", kService, QStringLiteral("cleared")));
  ASSERT_TRUE(store->setSecretForItem("one, replaced", kService, kAccount));
  EXPECT_EQ(read(), QByteArray("one, replaced"));
  EXPECT_EQ(read(QStringLiteral("other")), QByteArray("two"));
  EXPECT_EQ(store->secretForItem(QStringLiteral("com.zelvar.store"), kAccount), QByteArray("three"));
  EXPECT_EQ(read(QStringLiteral("cleared")), QByteArray("")); // stored, and empty
  EXPECT_TRUE(store->removeItem(kService, kAccount));
  EXPECT_FALSE(read());
  EXPECT_TRUE(store->removeItem(kService, kAccount)); // already gone
  EXPECT_EQ(read(QStringLiteral("other")), QByteArray("two"));
  // A new store on the same folder (the next launch) finds the items.
  EXPECT_EQ(CredentialStore(folder()).secretForItem(kService, QStringLiteral("other")), QByteArray("two"));
}

TEST_F(CredentialStoreTest, AWriteKilledBeforeTheRenameLeavesTheOldSecret) {
  ASSERT_TRUE(store->setSecretForItem("old", kService, kAccount));
  store->setInterruptedBeforeRenameForTesting(true);
  NSErrorPtr error;
  EXPECT_FALSE(store->setSecretForItem("new", kService, kAccount, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), platform::kCredentialStoreErrorDomain);
  EXPECT_EQ(read(), QByteArray("old"));
  // The dead write's file is as private as the item and is not taken for it.
  const QStringList files = filesIn(serviceFolder());
  ASSERT_EQ(files.size(), 2) << files.join(u',').toStdString();
  for (const QString &f : files)
    EXPECT_EQ(modeOf(serviceFolder() + QLatin1Char('/') + f), 0600u);
  EXPECT_EQ(CredentialStore(folder()).secretForItem(kService, kAccount), QByteArray("old"));

  store->setInterruptedBeforeRenameForTesting(false);
  ASSERT_TRUE(store->setSecretForItem("new", kService, kAccount));
  EXPECT_EQ(read(), QByteArray("new"));
  EXPECT_EQ(filesIn(serviceFolder()), QStringList{kAccount + QStringLiteral(".secret")}); // leftovers cleaned
}

TEST_F(CredentialStoreTest, NamesThatCannotNameAnItemAreRefused) {
  const QString names[] = {QString(),
                           QStringLiteral("/"),
                           QStringLiteral("a/b"),
                           QStringLiteral(".."),
                           QStringLiteral("../outside"),
                           QStringLiteral("a..b"),
                           QStringLiteral("."),
                           QStringLiteral("nul") + QChar(0) + QStringLiteral("x"),
                           QString(201, QLatin1Char('n'))};
  for (const QString &name : names) {
    SCOPED_TRACE(name.toStdString());
    for (const bool asService : {true, false}) {
      const QString service = asService ? name : kService, account = asService ? kAccount : name;
      NSErrorPtr error;
      EXPECT_FALSE(store->setSecretForItem("x", service, account, &error));
      ASSERT_TRUE(error);
      EXPECT_EQ(error->code(), platform::CredentialStoreInvalidIdentifier);
      EXPECT_FALSE(store->secretForItem(service, account, &error));
      EXPECT_FALSE(store->removeItem(service, account));
    }
  }
  EXPECT_FALSE(QFile::exists(dataDir() + QStringLiteral("/Library/outside.secret")));
  EXPECT_FALSE(QFile::exists(folder()));                                               // nothing was written anywhere
  EXPECT_TRUE(store->setSecretForItem("x", kService, QString(200, QLatin1Char('n')))); // the longest name
}

TEST_F(CredentialStoreTest, AServiceFolderLinkedOutsideIsRefused) {
  const QString outside = dataDir() + QStringLiteral("/elsewhere");
  ASSERT_TRUE(QDir().mkpath(outside));
  ASSERT_TRUE(QDir().mkpath(folder()));
  ASSERT_TRUE(QFile::link(outside, serviceFolder()));
  NSErrorPtr error;
  EXPECT_FALSE(store->setSecretForItem("x", kService, kAccount, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), platform::CredentialStoreInvalidIdentifier);
  EXPECT_TRUE(QDir(outside).isEmpty());
}

TEST_F(CredentialStoreTest, AFileWhereTheFolderBelongsFailsTheWrite) {
  ASSERT_TRUE(QDir().mkpath(dataDir() + QStringLiteral("/Library")));
  ASSERT_TRUE(NSData::writeToFile("not a folder", folder(), 0));
  NSErrorPtr error;
  EXPECT_FALSE(store->setSecretForItem("x", kService, kAccount, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), platform::CredentialStoreUnavailable);
  EXPECT_FALSE(store->secretForItem(kService, kAccount, &error));
}

TEST_F(CredentialStoreTest, OversizedSecretsAndUnreadableItems) {
  ASSERT_TRUE(store->setSecretForItem("kept", kService, kAccount));
  NSErrorPtr error;
  EXPECT_FALSE(
      store->setSecretForItem(QByteArray(platform::kCredentialMaxSecretBytes + 1, 'x'), kService, kAccount, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), platform::CredentialStoreSecretTooLarge);
  EXPECT_EQ(read(), QByteArray("kept"));
  EXPECT_TRUE(store->setSecretForItem(QByteArray(platform::kCredentialMaxSecretBytes, 'x'), kService, kAccount));

  // An item file grown past the bound (not written here) and a folder in an item's place.
  ASSERT_TRUE(NSData::writeToFile(QByteArray(platform::kCredentialMaxSecretBytes + 1, 'x'),
                                  store->pathForItem(kService, kAccount), 0));
  ASSERT_TRUE(QDir().mkpath(store->pathForItem(kService, QStringLiteral("folder"))));
  for (const QString &account : {kAccount, QStringLiteral("folder")}) {
    SCOPED_TRACE(account.toStdString());
    error.reset();
    EXPECT_FALSE(store->secretForItem(kService, account, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), platform::CredentialStoreUnreadable);
  }
}

TEST_F(CredentialStoreTest, SecretsNeverReachTheLog) {
  const QByteArray secret = "tok-7f3a9c-do-not-log";
  testing::internal::CaptureStderr();
  ASSERT_TRUE(store->setSecretForItem(secret, kService, kAccount));
  store->setInterruptedBeforeRenameForTesting(true);
  EXPECT_FALSE(store->setSecretForItem(secret + "2", kService, kAccount));
  store->setInterruptedBeforeRenameForTesting(false);
  EXPECT_FALSE(store->setSecretForItem(secret, kService, QStringLiteral("../x")));
  EXPECT_FALSE(store->setSecretForItem(secret.repeated(4000), kService, kAccount));
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setObject(QString::fromLatin1(secret), QStringLiteral("legacy"));
  FakeCredentialStorage failing;
  failing.setFailing(true);
  EXPECT_FALSE(platform::moveSecretFromUserDefaults(*defaults, QStringLiteral("legacy"), failing, kService, kAccount));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("CredentialStore"), std::string::npos) << "the failures were logged";
  EXPECT_EQ(log.find("tok-7f3a9c"), std::string::npos) << log;
}

// The move of a secret an earlier version kept in plain preferences.
TEST_F(CredentialStoreTest, APlainSecretMovesOnceAndItsKeyIsGone) {
  const QString key = QStringLiteral("defaults_qx_auth_token");
  struct Case {
    const char *name;
    QVariant plain;
    std::optional<QByteArray> stored, expected;
    bool failing, moved, keyGone;
  } cases[] = {
      {"nothing to move", QVariant(), std::nullopt, std::nullopt, false, true, true},
      {"plain only", QStringLiteral("legacy-token"), std::nullopt, QByteArray("legacy-token"), false, true, true},
      {"cleared plain value", QStringLiteral(""), std::nullopt, QByteArray(""), false, true, true},
      {"stored item wins", QStringLiteral("stale"), QByteArray("current"), QByteArray("current"), false, true, true},
      {"no string", QVariant(42), std::nullopt, std::nullopt, false, true, true},
      {"store failing", QStringLiteral("legacy-token"), std::nullopt, std::nullopt, true, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(c.plain, key);
    FakeCredentialStorage fake;
    if (c.stored) fake.setItem(*c.stored, kService, key);
    fake.setFailing(c.failing);
    NSErrorPtr error;
    EXPECT_EQ(platform::moveSecretFromUserDefaults(*defaults, key, fake, kService, key, &error), c.moved);
    EXPECT_EQ(bool(error), !c.moved);
    EXPECT_EQ(fake.item(kService, key), c.expected);
    EXPECT_EQ(!defaults->objectForKey(key).isValid(), c.keyGone);
    NSUserDefaults::resetStandardUserDefaults(); // what is on disk
    EXPECT_EQ(!NSUserDefaults::standardUserDefaults()->objectForKey(key).isValid(), c.keyGone);
    if (c.moved) {
      const auto before = fake.calls().size();
      EXPECT_TRUE(
          platform::moveSecretFromUserDefaults(*NSUserDefaults::standardUserDefaults(), key, fake, kService, key));
      EXPECT_EQ(fake.calls().size(), before) << "moved once";
    }
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(key);
  }
}

} // namespace
