#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "Foundation/NSData.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSUserDefaults.h"

#include <QFile>

using namespace lumora::test;

namespace {

const QString kCalendarDomain = QStringLiteral("com.zelvar.calverin");
const QString kDemoDomain = QStringLiteral("com.zelvar.demo-settings");

class ManagedPreferencesTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
  }
  QString managedFile(const QString &domain) const {
    return dataDir() + QStringLiteral("/Library/ManagedPreferences/") + domain + QStringLiteral(".plist");
  }
};

TEST_F(ManagedPreferencesTest, TheManagedConfigurationIsReadAheadOfTheApplicationsValuesAndReadOnly) {
  const QString key = platform::kManagedConfigurationDomain;
  NSUserDefaults::standardUserDefaults()->setObject(QVariantMap{{QStringLiteral("LMRDisableTeacherFeatures"), false}},
                                                    key);
  writeManagedPreferences(key, {{QStringLiteral("LMRDisableTeacherFeatures"), true}});
  auto defaults = NSUserDefaults::standardUserDefaults();
  EXPECT_TRUE(defaults->dictionaryForKey(key).value(QStringLiteral("LMRDisableTeacherFeatures")).toBool());
  EXPECT_TRUE(defaults->dictionaryRepresentation()
                  .value(key)
                  .toMap()
                  .value(QStringLiteral("LMRDisableTeacherFeatures"))
                  .toBool());
  defaults->setObject(QVariantMap(), key);
  defaults->removeObjectForKey(key);
  EXPECT_TRUE(defaults->dictionaryForKey(key).value(QStringLiteral("LMRDisableTeacherFeatures")).toBool());
  EXPECT_TRUE(QFile::exists(managedFile(key)));

  // Without the managed file the application's own value shows again.
  ASSERT_TRUE(QFile::remove(managedFile(key)));
  NSUserDefaults::resetStandardUserDefaults();
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults()
                   ->dictionaryForKey(key)
                   .value(QStringLiteral("LMRDisableTeacherFeatures"), true)
                   .toBool());
}

TEST_F(ManagedPreferencesTest, ForeignDomainsAreReadFromTheirFilesAndNotWritten) {
  writeManagedPreferences(kCalendarDomain, {{QStringLiteral("ViewedTimeZone"), QStringLiteral("Asia/Tokyo")},
                                            {QStringLiteral("WeekStart"), QStringLiteral("2")}});
  writeManagedPreferences(kDemoDomain, {{QStringLiteral("StoreDemoMode"), true}});
  auto defaults = NSUserDefaults::standardUserDefaults();
  EXPECT_EQ(defaults->persistentDomainForName(kCalendarDomain).value(QStringLiteral("WeekStart")), QStringLiteral("2"));
  EXPECT_EQ(defaults->persistentDomainForName(kDemoDomain).value(QStringLiteral("StoreDemoMode")), QVariant(true));
  EXPECT_FALSE(defaults->objectForKey(QStringLiteral("StoreDemoMode")).isValid()); // another application's value

  defaults->setPersistentDomain({{QStringLiteral("StoreDemoMode"), false}}, kDemoDomain);
  defaults->removePersistentDomainForName(kCalendarDomain);
  EXPECT_EQ(defaults->persistentDomainForName(kDemoDomain).value(QStringLiteral("StoreDemoMode")), QVariant(true));
  EXPECT_TRUE(QFile::exists(managedFile(kCalendarDomain)));

  // The owner's later change is seen at the next read.
  writeManagedPreferences(kCalendarDomain, {{QStringLiteral("WeekStart"), QStringLiteral("7")}});
  EXPECT_EQ(defaults->persistentDomainForName(kCalendarDomain).value(QStringLiteral("WeekStart")), QStringLiteral("7"));
}

TEST_F(ManagedPreferencesTest, BadManagedFilesReadAsEmpty) {
  struct Case {
    const char *name;
    QByteArray bytes;
  } cases[] = {
      {"not a plist", "garbage"},
      {"not a dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><true/></array></plist>"},
      {"too large", QByteArray(platform::kManagedPreferencesMaxBytes + 1, ' ')},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    writeManagedPreferences(kDemoDomain, {});
    writeManagedPreferences(platform::kManagedConfigurationDomain, {});
    ASSERT_TRUE(NSData::writeToFile(c.bytes, managedFile(kDemoDomain), 0));
    ASSERT_TRUE(NSData::writeToFile(c.bytes, managedFile(platform::kManagedConfigurationDomain), 0));
    NSUserDefaults::resetStandardUserDefaults();
    auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_TRUE(defaults->persistentDomainForName(kDemoDomain).isEmpty());
    EXPECT_TRUE(defaults->dictionaryForKey(platform::kManagedConfigurationDomain).isEmpty());
  }
}

} // namespace
