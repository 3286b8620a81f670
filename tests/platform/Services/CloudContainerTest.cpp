#include "../CoreData/CoreDataFixture.h"
#include "CoreData/NSPersistentStoreCoordinator.h"
#include "CoreData/NSPersistentStoreCoordinatorNotifications.h"
#include "Foundation/NSData.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSNotificationCenter.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"
#include "TestFiles.h"
#include "Services/Cloud/NSFileCoordinator.h"
#include "Services/Cloud/NSFileManager+Ubiquity.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using lumora::test::writeDeviceSettings;

class CloudContainerTest : public lumora::test::LumoraTest {
protected:
  static void write(const QString &path, const QByteArray &bytes) { lumora::test::writeTestFile(path, bytes); }
  static QByteArray read(const QString &path) { return lumora::test::readTestFile(path); }
};

TEST_F(CloudContainerTest, ContainersExistOnlyWhileCloudDocumentsAreOn) {
  EXPECT_TRUE(platform::URLForUbiquityContainerIdentifier(QStringLiteral("com.zelvar.lumora")).isNil())
      << "off by default";
  writeDeviceSettings({{platform::kDeviceSettingCloudDocuments, 1}});
  const NSURL container = platform::URLForUbiquityContainerIdentifier(QStringLiteral("com.zelvar.lumora"));
  ASSERT_FALSE(container.isNil());
  EXPECT_EQ(container.path(), dataDir() + QStringLiteral("/Library/Mobile Documents/com~zelvar~lumora"));
  EXPECT_TRUE(QFileInfo(container.path()).isDir());
  for (const char *bad : {"../escape", "a/b", "/abs"})
    EXPECT_TRUE(platform::URLForUbiquityContainerIdentifier(QString::fromLatin1(bad)).isNil()) << bad;

  const QString inside = container.path() + QStringLiteral("/Documents/note.txt");
  write(inside, "x");
  EXPECT_TRUE(platform::isUbiquitousItemAtURL(NSURL::fileURLWithPath(inside)));
  EXPECT_FALSE(platform::isUbiquitousItemAtURL(NSURL::fileURLWithPath(container.path() + QStringLiteral("/.."))));
  const QString outside = dataDir() + QStringLiteral("/Documents/note.txt");
  write(outside, "x");
  EXPECT_FALSE(platform::isUbiquitousItemAtURL(NSURL::fileURLWithPath(outside)));
  writeDeviceSettings({});
  EXPECT_FALSE(platform::isUbiquitousItemAtURL(NSURL::fileURLWithPath(inside))) << "switched off again";
}

TEST_F(CloudContainerTest, ItemsReportTheirCloudStateAndDownloadWhenAsked) {
  writeDeviceSettings({{platform::kDeviceSettingCloudDocuments, 1}});
  const QString folder = platform::URLForUbiquityContainerIdentifier(QStringLiteral("c")).path();
  const NSURL item = NSURL::fileURLWithPath(folder + QStringLiteral("/a.zip"));
  write(item.path(), "zip");
  const NSURL local = NSURL::fileURLWithPath(dataDir() + QStringLiteral("/local.txt"));
  write(local.path(), "l");

  const struct {
    QString key;
    bool initial;
  } keys[] = {{NSURLIsUbiquitousItemKey, true},
              {NSURLUbiquitousItemHasUnresolvedConflictsKey, false},
              {NSURLUbiquitousItemIsDownloadedKey, true},
              {NSURLUbiquitousItemIsDownloadingKey, false},
              {NSURLUbiquitousItemIsUploadedKey, true},
              {NSURLUbiquitousItemIsUploadingKey, false}};
  for (const auto &entry : keys) {
    EXPECT_EQ(platform::ubiquitousItemResourceValue(item, entry.key), entry.initial) << qPrintable(entry.key);
    EXPECT_EQ(platform::ubiquitousItemResourceValue(local, entry.key), false) << qPrintable(entry.key);
    if (entry.key == NSURLIsUbiquitousItemKey) {
      EXPECT_FALSE(platform::setUbiquitousItemResourceValue(item, entry.key, false)) << "decided by the place";
      continue;
    }
    ASSERT_TRUE(platform::setUbiquitousItemResourceValue(item, entry.key, !entry.initial));
    EXPECT_EQ(platform::ubiquitousItemResourceValue(item, entry.key), !entry.initial) << qPrintable(entry.key);
    EXPECT_FALSE(platform::setUbiquitousItemResourceValue(local, entry.key, true)) << "not a cloud item";
  }
  NSErrorPtr error;
  EXPECT_FALSE(platform::ubiquitousItemResourceValue(item, QStringLiteral("NSURLNameKey"), &error));
  EXPECT_TRUE(error);
  EXPECT_FALSE(platform::ubiquitousItemResourceValue(NSURL::fileURLWithPath(folder + QStringLiteral("/gone")),
                                                     NSURLIsUbiquitousItemKey));

  // Asking for the contents of an item that is not here makes it downloaded.
  ASSERT_TRUE(platform::setUbiquitousItemResourceValue(item, NSURLUbiquitousItemIsDownloadedKey, false));
  ASSERT_TRUE(platform::startDownloadingUbiquitousItemAtURL(item));
  EXPECT_EQ(platform::ubiquitousItemResourceValue(item, NSURLUbiquitousItemIsDownloadedKey), true);
  EXPECT_FALSE(platform::startDownloadingUbiquitousItemAtURL(local, &error));
}

TEST_F(CloudContainerTest, CoordinatedAccessWaitsForContentsAndReplacesInOneStep) {
  writeDeviceSettings({{platform::kDeviceSettingCloudDocuments, 1}});
  const QString folder = platform::URLForUbiquityContainerIdentifier(QStringLiteral("c")).path();
  const NSURL item = NSURL::fileURLWithPath(folder + QStringLiteral("/peer.uuid"));
  write(item.path(), "old");
  NSFileCoordinator coordinator;

  // Still arriving: the read cannot run yet. Not asked for: it is fetched and read.
  ASSERT_TRUE(platform::setUbiquitousItemResourceValue(item, NSURLUbiquitousItemIsDownloadedKey, false));
  ASSERT_TRUE(platform::setUbiquitousItemResourceValue(item, NSURLUbiquitousItemIsDownloadingKey, true));
  bool ran = false;
  NSErrorPtr error;
  coordinator.coordinateReadingItemAtURL(item, NSFileCoordinatorReadingWithoutChanges, &error,
                                         [&](const NSURL &) { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_TRUE(error);
  ASSERT_TRUE(platform::setUbiquitousItemResourceValue(item, NSURLUbiquitousItemIsDownloadingKey, false));
  error.reset();
  coordinator.coordinateReadingItemAtURL(item, 0, &error, [&](const NSURL &url) { ran = read(url.path()) == "old"; });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(error);

  // Replacing: the accessor writes a fresh file; the item changes only once it is written.
  coordinator.coordinateWritingItemAtURL(item, NSFileCoordinatorWritingForReplacing, &error, [&](const NSURL &url) {
    EXPECT_NE(url.path(), item.path());
    EXPECT_EQ(read(item.path()), "old");
    write(url.path(), "new");
  });
  EXPECT_FALSE(error);
  EXPECT_EQ(read(item.path()), "new");
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("peer.uuid")});
  coordinator.coordinateWritingItemAtURL(item, NSFileCoordinatorWritingForReplacing, &error, [](const NSURL &) {});
  EXPECT_EQ(read(item.path()), "new") << "nothing written, nothing replaced";

  coordinator.coordinateReadingItemAtURL(NSURL::URLWithString(QStringLiteral("https://kvs.lumora.test/x")), 0,
                                         &error, [&](const NSURL &) { ADD_FAILURE() << "not a file"; });
  EXPECT_TRUE(error);
}

TEST_F(CloudContainerTest, CoordinationsOfOnePathRunOneAtATime) {
  // Read-modify-write of one counter from several threads: any overlap would lose an increment.
  const QString path = dataDir() + QStringLiteral("/counter");
  write(path, "0");
  constexpr int kThreads = 4;
  constexpr int kRounds = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      NSFileCoordinator coordinator;
      for (int i = 0; i < kRounds; ++i) {
        // Through another spelling of the same path half of the time.
        const QString spelled = (t % 2) ? dataDir() + QStringLiteral("/./counter") : path;
        coordinator.coordinateWritingItemAtURL(NSURL::fileURLWithPath(spelled), 0, nullptr, [](const NSURL &url) {
          const int value = read(url.path()).toInt();
          write(url.path(), QByteArray::number(value + 1));
        });
      }
    });
  for (auto &thread : threads)
    thread.join();
  EXPECT_EQ(read(path).toInt(), kThreads * kRounds);
}

TEST_F(CloudContainerTest, ACoordinatorReportsStoresAddedAndRemoved) {
  auto model = lumora::test::makeCourseModel();
  auto coordinator = std::make_shared<NSPersistentStoreCoordinator>(model);
  QStringList seen;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      NSPersistentStoreCoordinatorStoresDidChangeNotification, NSNotificationObject(coordinator.get()),
      NSNotificationDelivery(), [&](const NSNotification &notification) {
        seen << notification.userInfo().keys();
        // Posted outside the coordinator's lock: another thread may use it at once.
        std::thread([&] { (void)coordinator->persistentStores(); }).join();
      });
  NSErrorPtr error;
  auto store = coordinator->addPersistentStoreWithType(NSSQLiteStoreType, QString(),
                                                       dataDir() + QStringLiteral("/s.sqlite"), {}, &error);
  ASSERT_TRUE(store);
  ASSERT_TRUE(coordinator->removePersistentStore(store, &error));
  EXPECT_FALSE(coordinator->removePersistentStore(store, &error));
  EXPECT_EQ(seen, (QStringList{NSAddedPersistentStoresKey, NSRemovedPersistentStoresKey}));
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

} // namespace
