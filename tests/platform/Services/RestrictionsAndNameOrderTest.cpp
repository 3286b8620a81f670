#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "Foundation/NSData.h"
#include "Foundation/NSLocale.h"
#include "Services/AddressBook/ABAddressBook.h"
#include "Services/DeviceSettings.h"
#include "Services/Restrictions/RestrictionsService.h"
#include "Services/ServiceRegistry.h"

using namespace lumora::test;
using platform::ServiceRegistry;

namespace {

class RestrictionsTest : public LumoraTest {
protected:
  static int value(const QString &restriction) {
    return ServiceRegistry::service<platform::RestrictionsService>()->valueForRestriction(restriction);
  }
};

TEST_F(RestrictionsTest, ValuesFromTheDeviceSettingsAllowedByDefault) {
  const QString explicitKey = QStringLiteral("restrictions.") + platform::kRestrictionExplicitContent;
  const QString appsKey = QStringLiteral("restrictions.") + platform::kRestrictionAppInstallation;
  const QString booksKey = QStringLiteral("restrictions.") + platform::kRestrictionBookstore;
  struct Case {
    const char *name;
    QVariantMap settings;
    int explicitContent, apps, books;
  } cases[] = {
      {"no settings", {}, 1, 1, 1},
      {"all restricted", {{explicitKey, 2}, {appsKey, 2}, {booksKey, 2}}, 2, 2, 2},
      {"one restricted", {{booksKey, 2}, {QStringLiteral("contacts.nameOrder"), QStringLiteral("lastFirst")}}, 1, 1, 2},
      {"explicitly allowed", {{explicitKey, 1}}, 1, 1, 1},
      {"zero restricts", {{appsKey, 0}}, 1, 0, 1},
      // A value of another type restricts: a setting meant to restrict must not allow by its form.
      {"a text is no value", {{explicitKey, QStringLiteral("1")}, {appsKey, 2.5}, {booksKey, true}}, 2, 2, 2},
      {"out of range", {{explicitKey, -1}, {booksKey, 1 << 20}}, 2, 1, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    writeDeviceSettings(c.settings);
    EXPECT_EQ(value(platform::kRestrictionExplicitContent), c.explicitContent);
    EXPECT_EQ(value(platform::kRestrictionAppInstallation), c.apps);
    EXPECT_EQ(value(platform::kRestrictionBookstore), c.books);
  }
}

// A settings file that is there but cannot be read restricts every feature, with one line in the log.
TEST_F(RestrictionsTest, AnUnreadableSettingsFileRestrictsEverythingAndTheSetterOverrides) {
  static QStringList logged;
  const auto previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext &, const QString &message) { logged.append(message); });
  const QByteArray unreadable[] = {
      "not a plist",
      QByteArray(platform::kDeviceSettingsMaxBytes + 1, ' '),
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><integer>1</integer></array></plist>",
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>restrictions.bookstore</key>",
  };
  for (const QByteArray &bytes : unreadable) {
    SCOPED_TRACE(bytes.left(40).toStdString());
    writeDeviceSettings({});
    ASSERT_TRUE(NSData::writeToFile(bytes, platform::deviceSettingsPath(), 0));
    logged.clear();
    ServiceRegistry::install(std::shared_ptr<platform::RestrictionsService>());
    EXPECT_EQ(value(platform::kRestrictionExplicitContent), platform::kRestrictionRestricted);
    EXPECT_EQ(value(platform::kRestrictionAppInstallation), platform::kRestrictionRestricted);
    EXPECT_EQ(value(platform::kRestrictionBookstore), platform::kRestrictionRestricted);
    EXPECT_EQ(logged.size(), 1) << logged.join(QLatin1Char('\n')).toStdString();
  }
  qInstallMessageHandler(previous);
  auto restrictions = std::dynamic_pointer_cast<platform::DeviceRestrictions>(
      ServiceRegistry::service<platform::RestrictionsService>());
  ASSERT_TRUE(restrictions);
  restrictions->setValueForRestriction(platform::kRestrictionAllowed, platform::kRestrictionBookstore);
  EXPECT_EQ(value(platform::kRestrictionBookstore), platform::kRestrictionAllowed);
  EXPECT_EQ(value(platform::kRestrictionExplicitContent), platform::kRestrictionRestricted);
}

class NameOrderTest : public LumoraTest {
protected:
  void TearDown() override {
    NSLocale::setCurrentLocale(nullptr);
    LumoraTest::TearDown();
  }
};

TEST_F(NameOrderTest, CompositeNamesFollowTheLocaleUnlessTheSettingSaysOtherwise) {
  struct Case {
    const char *locale, *setting;
    const char *first, *last, *composite; // UTF-8
    bool lastFirst;
  } cases[] = {
      {"en_US", nullptr, "Ada", "Lovelace", "Ada Lovelace", false},
      {"de_DE", nullptr, "Emmy", "Noether", "Emmy Noether", false},
      {"ja_JP", nullptr, "Hanako", "Yamada", "Yamada Hanako", true},
      {"ja_JP", nullptr, "花子", "山田", "山田花子", true},
      {"ja_JP", nullptr, "はなこ", "ヤマダ", "ヤマダはなこ", true},
      {"ja_JP", nullptr, "Hanako", "山田", "山田 Hanako", true},
      {"zh_Hans_CN", nullptr, "小明", "王", "王小明", true},
      {"zh-Hant", nullptr, "Ming", "Wang", "Wang Ming", true},
      {"ko_KR", nullptr, "길동", "홍", "홍길동", true},
      {"hu_HU", nullptr, "Ernő", "Rubik", "Rubik Ernő", true},
      {"vi_VN", nullptr, "Văn An", "Nguyễn", "Nguyễn Văn An", true},
      {"en_US", "lastFirst", "Ada", "Lovelace", "Lovelace Ada", true},
      {"en_US", "lastFirst", "花子", "山田", "山田花子", true},
      {"ja_JP", "firstLast", "花子", "山田", "花子 山田", false},
      {"ja_JP", "sideways", "Hanako", "Yamada", "Yamada Hanako", true},
      {"en_US", nullptr, "", "Lovelace", "Lovelace", false},
      {"ja_JP", nullptr, "花子", "", "花子", true},
      {"en_US", nullptr, "", "", nullptr, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + (c.setting ? c.setting : "-") + " " + c.first + "/" + c.last);
    writeDeviceSettings(c.setting ? QVariantMap{{platform::kABNameOrderSetting, QString::fromLatin1(c.setting)}}
                                  : QVariantMap());
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QString::fromLatin1(c.locale)));
    const auto book = ServiceRegistry::service<platform::ABAddressBook>();
    const auto person = book->personWithFirstNameLastName(QString::fromUtf8(c.first), QString::fromUtf8(c.last));
    ASSERT_TRUE(person);
    const QString composite = book->compositeNameOfPerson(*person);
    if (c.composite) {
      EXPECT_EQ(composite, QString::fromUtf8(c.composite));
    } else {
      EXPECT_TRUE(composite.isNull()) << composite.toStdString();
    }
    EXPECT_EQ(book->compositeNameFormat() == platform::kABPersonCompositeNameFormatLastNameFirst, c.lastFirst);
  }
}

TEST_F(NameOrderTest, TheOrderFollowsALocaleChangeAtOnce) {
  const auto book = ServiceRegistry::service<platform::ABAddressBook>();
  const platform::ABPerson person(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("en_GB")));
  EXPECT_EQ(book->compositeNameOfPerson(person), QStringLiteral("Ada Lovelace"));
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("hu")));
  EXPECT_EQ(book->compositeNameOfPerson(person), QStringLiteral("Lovelace Ada"));
}

} // namespace
