#include "FakeApplicationRegistry.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Services/Applications/ApplicationRegistry.h"
#include "Services/Applications/KHHomeScreenServices.h"
#include "Services/Applications/KISoftwareMap.h"
#include "Services/Applications/KWApplicationProxy.h"
#include "Services/ServiceRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace lumora::test;
using platform::InstalledApplication;
using platform::PlistApplicationRegistry;

namespace {

class ApplicationRegistryTest : public LumoraTest {
protected:
  static void writeRegistryFile(const QByteArray &contents) {
    const QString path = PlistApplicationRegistry::registryPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(contents), contents.size());
  }
  static void writeRegistryEntries(const QVariantList &entries) {
    writeRegistryFile(NSPropertyListSerialization::dataWithPropertyList(
        QVariantMap{{QStringLiteral("applications"), entries}}, NSPropertyListXMLFormat_v1_0));
  }
};

const QString kNotes = QStringLiteral("com.example.notes");
const QString kFlashcards = QStringLiteral("com.example.flashcards");

} // namespace

// Seeded applications, delivered ones and removals outlive the registry that wrote them; the file
// is the owner's alone.
TEST_F(ApplicationRegistryTest, ChangesAreKeptForTheNextRegistry) {
  {
    PlistApplicationRegistry registry;
    EXPECT_TRUE(registry.installedApplications().isEmpty()) << "no file: nothing installed";
    ASSERT_TRUE(registry.installApplication({kNotes,
                                             QStringLiteral("Notes"),
                                             QStringLiteral("1.0"),
                                             {QStringLiteral("NotesApp"), QStringLiteral("notesapp")}}));
    ASSERT_TRUE(registry.installApplication({kFlashcards, QStringLiteral("Cards"), QStringLiteral("3"), {}}));
    // A delivery changes the version only; a new one is known by identifier and version alone.
    ASSERT_TRUE(registry.recordInstalledApplication(kNotes, QStringLiteral("1.1")));
    ASSERT_TRUE(registry.recordInstalledApplication(platform::kPaginetBundleIdentifier, QStringLiteral("1.5")));
    ASSERT_TRUE(registry.removeApplication(kFlashcards));
    EXPECT_FALSE(registry.removeApplication(kFlashcards)) << "no longer installed";
    EXPECT_FALSE(registry.recordInstalledApplication(QString(), QStringLiteral("1")));
    EXPECT_FALSE(registry.recordInstalledApplication(kFlashcards, QString())) << "a delivery without a version";
    EXPECT_FALSE(registry.installApplication({QString(), QStringLiteral("Nameless"), QStringLiteral("1"), {}}));
  }
  const QFileInfo file(PlistApplicationRegistry::registryPath());
  EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());

  PlistApplicationRegistry next;
  EXPECT_EQ(next.installedApplications(),
            (QList<InstalledApplication>{
                {kNotes, QStringLiteral("Notes"), QStringLiteral("1.1"), {QStringLiteral("notesapp")}},
                {platform::kPaginetBundleIdentifier, QString(), QStringLiteral("1.5"), {platform::kPaginetURLScheme}},
            }));
}

// A file written by hand (a test, a demo) is read entry by entry: what is not of the registry's
// form is left out, the rest kept.
TEST_F(ApplicationRegistryTest, HandWrittenEntriesAreChecked) {
  const auto entry = [](const QVariant &bundle, const QVariant &version, const QVariant &schemes) {
    QVariantMap map{{QStringLiteral("bundleID"), bundle}, {QStringLiteral("displayName"), QStringLiteral("App")}};
    if (version.isValid()) map.insert(QStringLiteral("shortVersion"), version);
    if (schemes.isValid()) map.insert(QStringLiteral("URLSchemes"), schemes);
    return map;
  };
  writeRegistryEntries({
      entry(kNotes, QStringLiteral("2.0"),
            QStringList{QStringLiteral("NOTES"), QStringLiteral("http"), QStringLiteral("file"),
                        QStringLiteral("prefs"), QStringLiteral("lmr-nav"), QStringLiteral("vivoridu"),
                        QStringLiteral("not a scheme"), QStringLiteral("9x")}),
      entry(kNotes, QStringLiteral("9.9"), {}),                        // a second entry for one identifier
      entry(42, QStringLiteral("1"), {}),                              // identifier of no text
      entry(QString(), QStringLiteral("1"), {}),                       // empty identifier
      QStringLiteral("not a dictionary"),                              //
      entry(kFlashcards, 3, QVariantList{QStringLiteral("cards"), 5}), // version of no text
      entry(platform::kPaginetBundleIdentifier, QStringLiteral("1.5"), {}),
  });
  PlistApplicationRegistry registry;
  EXPECT_EQ(registry.installedApplications(),
            (QList<InstalledApplication>{
                {kNotes, QStringLiteral("App"), QStringLiteral("2.0"), {QStringLiteral("notes")}},
                {kFlashcards, QStringLiteral("App"), QString(), {QStringLiteral("cards")}},
                {platform::kPaginetBundleIdentifier,
                 QStringLiteral("App"),
                 QStringLiteral("1.5"),
                 {platform::kPaginetURLScheme}},
            }));
  EXPECT_EQ(registry.applicationForURLScheme(QStringLiteral("Cards"))->bundleIdentifier, kFlashcards);
  EXPECT_FALSE(registry.applicationForURLScheme(QStringLiteral("http")));
}

// A file that cannot be read leaves the registry empty; the first change sets the file aside
// instead of writing over it.
TEST_F(ApplicationRegistryTest, AnUnreadableFileIsSetAsideNotLost) {
  const struct {
    const char *name;
    QByteArray contents;
  } cases[] = {
      {"corrupt", "<plist><dict><key>applications"},
      {"not a dictionary",
       NSPropertyListSerialization::dataWithPropertyList(QVariantList{1}, NSPropertyListXMLFormat_v1_0)},
      {"too large", QByteArray(PlistApplicationRegistry::kMaxFileBytes + 1, ' ')},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(PlistApplicationRegistry::registryPath() + QStringLiteral(".unreadable"));
    writeRegistryFile(c.contents);
    PlistApplicationRegistry registry;
    EXPECT_TRUE(registry.installedApplications().isEmpty());
    ASSERT_TRUE(registry.recordInstalledApplication(kNotes, QStringLiteral("1.0")));
    QFile aside(PlistApplicationRegistry::registryPath() + QStringLiteral(".unreadable"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), c.contents);
    EXPECT_EQ(PlistApplicationRegistry().versionOfApplication(kNotes), QStringLiteral("1.0"));
  }
}

// A change that cannot be written is not made, and says so.
TEST_F(ApplicationRegistryTest, AChangeThatCannotBeKeptIsNotMade) {
  const QString store = QDir(platform::dataDirectory()).filePath(QStringLiteral("Library/Store"));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(store).path()));
  QFile blocker(store); // a file where the store folder belongs
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  PlistApplicationRegistry registry;
  EXPECT_FALSE(registry.recordInstalledApplication(kNotes, QStringLiteral("1.0")));
  EXPECT_FALSE(registry.installApplication({kFlashcards, QString(), QStringLiteral("1"), {}}));
  EXPECT_TRUE(registry.installedApplications().isEmpty());

  FakeApplicationRegistry fake;
  fake.install(kNotes, QStringLiteral("1.0"));
  fake.setWritesFail(true);
  EXPECT_FALSE(fake.recordInstalledApplication(kNotes, QStringLiteral("2.0")));
  EXPECT_FALSE(fake.removeApplication(kNotes));
  EXPECT_EQ(fake.versionOfApplication(kNotes), QStringLiteral("1.0"));
}

// The substitute is the file's registry; the workspace, software map and home screen all ask it.
TEST_F(ApplicationRegistryTest, InstalledStateVersionAndNameComeFromTheRegistry) {
  writeRegistryEntries({QVariantMap{{QStringLiteral("bundleID"), kNotes},
                                    {QStringLiteral("displayName"), QStringLiteral("Notes")},
                                    {QStringLiteral("shortVersion"), QStringLiteral("1.5")}},
                        QVariantMap{{QStringLiteral("bundleID"), kFlashcards}}});
  auto registry = platform::ServiceRegistry::service<platform::ApplicationRegistry>();
  ASSERT_TRUE(std::dynamic_pointer_cast<PlistApplicationRegistry>(registry));

  EXPECT_TRUE(KWApplicationProxy::applicationProxyForIdentifier(kNotes)->isInstalled());
  EXPECT_FALSE(KWApplicationProxy::applicationProxyForIdentifier(QStringLiteral("com.example.gone"))->isInstalled());
  EXPECT_FALSE(KWApplicationProxy::applicationProxyForIdentifier(QString()));
  EXPECT_EQ(KISoftwareMap::applicationForBundleIdentifier(kNotes)->bundleShortVersionString(), QStringLiteral("1.5"));
  EXPECT_TRUE(KISoftwareMap::applicationForBundleIdentifier(kFlashcards)->bundleShortVersionString().isNull());
  EXPECT_FALSE(KISoftwareMap::applicationForBundleIdentifier(QStringLiteral("com.example.gone")));
  EXPECT_EQ(KHCopyLocalizedApplicationNameForDisplayIdentifier(kNotes), QStringLiteral("Notes"));
  EXPECT_EQ(KHCopyLocalizedApplicationNameForDisplayIdentifier(kFlashcards), kFlashcards) << "no display name";
  EXPECT_TRUE(KHCopyLocalizedApplicationNameForDisplayIdentifier(QStringLiteral("com.example.gone")).isNull());

  // An application removed from the device is gone for every one of them at once.
  ASSERT_TRUE(registry->removeApplication(kNotes));
  EXPECT_FALSE(KWApplicationProxy::applicationProxyForIdentifier(kNotes)->isInstalled());
  EXPECT_FALSE(KISoftwareMap::applicationForBundleIdentifier(kNotes));
}

// Launching an installed application is recorded and announced; nothing is run, and an unknown
// application is not launched.
TEST_F(ApplicationRegistryTest, LaunchesAreRecordedAndAnnounced) {
  ScopedFake<FakeApplicationRegistry> apps;
  apps->install(kNotes, QStringLiteral("1.0"));
  QList<QVariantMap> announced;
  const auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      platform::kApplicationRegistryDidLaunchApplicationNotification, {}, NSNotificationDelivery(),
      [&](const NSNotification &note) { announced << note.userInfo(); });

  EXPECT_EQ(KHLaunchApplicationWithIdentifier(kNotes, true), kKHLaunchSucceeded);
  EXPECT_EQ(KHLaunchApplicationWithIdentifier(kNotes, false), kKHLaunchSucceeded);
  EXPECT_EQ(KHLaunchApplicationWithIdentifier(kFlashcards, false), kKHLaunchErrorUnknownApplication);
  EXPECT_EQ(KHLaunchApplicationWithIdentifier(QString(), false), kKHLaunchErrorUnknownApplication);
  NSNotificationCenter::defaultCenter()->removeObserver(token);

  EXPECT_EQ(apps->launchRequests(), (QList<platform::ApplicationLaunchRequest>{{kNotes, true}, {kNotes, false}}));
  EXPECT_EQ(announced, (QList<QVariantMap>{{{platform::kApplicationRegistryBundleIdentifierKey, kNotes},
                                            {platform::kApplicationRegistrySuspendedKey, true}},
                                           {{platform::kApplicationRegistryBundleIdentifierKey, kNotes},
                                            {platform::kApplicationRegistrySuspendedKey, false}}}));
}
