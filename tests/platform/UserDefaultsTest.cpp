#include "LumoraTest.h"

#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSUserDefaults.h"

#include <QFile>
#include <QPointF>

#include <sys/stat.h>

using namespace lumora::test;

class UserDefaultsTest : public LumoraTest {
protected:
  QString preferencesFile(const QString &domain) const {
    return dataDir() + QStringLiteral("/Library/Preferences/") + domain + QStringLiteral(".plist");
  }
};

TEST_F(UserDefaultsTest, TypedReads) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setObject(QStringLiteral("plain"), QStringLiteral("s"));
  defaults->setObject(QStringLiteral("YES"), QStringLiteral("yesText"));
  defaults->setObject(QStringLiteral(" 42abc"), QStringLiteral("numText"));
  defaults->setInteger(7, QStringLiteral("i"));
  defaults->setDouble(2.5, QStringLiteral("d"));
  defaults->setBool(true, QStringLiteral("b"));
  defaults->setObject(QVariantList{QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("list"));
  defaults->setObject(QVariantMap{{QStringLiteral("k"), true}}, QStringLiteral("map"));
  defaults->setObject(QByteArray("\x01\x02", 2), QStringLiteral("data"));

  const struct {
    const char *key;
    bool isString;
    bool boolValue;
    NSInteger integerValue;
    double doubleValue;
    bool isArray, isMap, isData;
  } cases[] = {
      {"s", true, false, 0, 0.0, false, false, false},        {"yesText", true, true, 0, 0.0, false, false, false},
      {"numText", true, true, 42, 42.0, false, false, false}, {"i", false, true, 7, 7.0, false, false, false},
      {"d", false, true, 2, 2.5, false, false, false},        {"b", false, true, 1, 1.0, false, false, false},
      {"list", false, false, 0, 0.0, true, false, false},     {"map", false, false, 0, 0.0, false, true, false},
      {"data", false, false, 0, 0.0, false, false, true},     {"missing", false, false, 0, 0.0, false, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key);
    const QString key = QString::fromLatin1(c.key);
    EXPECT_EQ(!defaults->stringForKey(key).isNull(), c.isString);
    EXPECT_EQ(defaults->boolForKey(key), c.boolValue);
    EXPECT_EQ(defaults->integerForKey(key), c.integerValue);
    EXPECT_DOUBLE_EQ(defaults->doubleForKey(key), c.doubleValue);
    EXPECT_EQ(!defaults->arrayForKey(key).isEmpty(), c.isArray);
    EXPECT_EQ(!defaults->dictionaryForKey(key).isEmpty(), c.isMap);
    EXPECT_EQ(!defaults->dataForKey(key).isNull(), c.isData);
    EXPECT_EQ(defaults->objectForKey(key).isValid(), QString::fromLatin1(c.key) != QLatin1String("missing"));
  }
  EXPECT_EQ(defaults->stringArrayForKey(QStringLiteral("list")),
            (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(UserDefaultsTest, PersistsRegistersAndAnnounces) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  int changes = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      NSUserDefaultsDidChangeNotification, defaults, nullptr, [&](const NSNotification &) { ++changes; });

  defaults->registerDefaults({{QStringLiteral("RemoveImageCacheFiles"), false}, {QStringLiteral("r"), 5}});
  EXPECT_EQ(defaults->integerForKey(QStringLiteral("r")), 5);
  defaults->setInteger(6, QStringLiteral("r"));
  defaults->setObject(QVariant::fromValue(NSDate(100.5)), QStringLiteral("when"));
  EXPECT_EQ(defaults->integerForKey(QStringLiteral("r")), 6);
  defaults->removeObjectForKey(QStringLiteral("r"));
  EXPECT_EQ(defaults->integerForKey(QStringLiteral("r")), 5); // back to the registered value
  defaults->setObject(QStringLiteral("kept"), QStringLiteral("k"));
  // No property-list type: refused, nothing stored, nothing announced.
  defaults->setObject(QVariant::fromValue(QPointF(1, 2)), QStringLiteral("bad"));
  EXPECT_FALSE(defaults->objectForKey(QStringLiteral("bad")).isValid());
  EXPECT_TRUE(defaults->synchronize());
  EXPECT_EQ(changes, 5);
  NSNotificationCenter::defaultCenter()->removeObserver(token);

  // The file is a binary property list under Library/Preferences; a new instance reads it back,
  // without the registration domain.
  const QString path = preferencesFile(QStringLiteral("com.zelvar.lumora"));
  auto bytes = NSData::dataWithContentsOfFile(path);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(bytes->startsWith("bplist00"));
  NSUserDefaults::resetStandardUserDefaults();
  auto reread = NSUserDefaults::standardUserDefaults();
  EXPECT_NE(reread, defaults);
  EXPECT_EQ(reread->stringForKey(QStringLiteral("k")), QStringLiteral("kept"));
  EXPECT_EQ(reread->objectForKey(QStringLiteral("when")).value<NSDate>(), NSDate(100.5));
  EXPECT_FALSE(reread->objectForKey(QStringLiteral("r")).isValid());
}

// The file is replaced whole on every save, so its inode tells whether a set wrote it.
TEST_F(UserDefaultsTest, TheSameValueAgainLeavesTheFileAsItIs) {
  const QVariantMap nested{{QStringLiteral("k"), true}};
  const struct {
    const char *name;
    QVariant first, second;
    bool writes;
  } cases[] = {
      {"same text", QStringLiteral("a"), QStringLiteral("a"), false},
      {"same map", nested, nested, false},
      {"other text", QStringLiteral("a"), QStringLiteral("b"), true},
      {"a number for a flag", true, 1, true},
      {"a number deep in a map", nested, QVariantMap{{QStringLiteral("k"), 1}}, true},
      {"a longer list", QVariantList{1}, QVariantList{1, 1}, true},
  };
  const QString path = preferencesFile(QStringLiteral("com.zelvar.lumora"));
  const auto inode = [&] {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
  };
  auto defaults = NSUserDefaults::standardUserDefaults();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    defaults->setObject(c.first, QStringLiteral("key"));
    const ino_t before = inode();
    ASSERT_NE(before, ino_t(0));
    defaults->setObject(c.second, QStringLiteral("key"));
    EXPECT_EQ(inode() != before, c.writes);
    NSUserDefaults::resetStandardUserDefaults();
    defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_TRUE(defaults->objectForKey(QStringLiteral("key")) == c.second);
  }
}

TEST_F(UserDefaultsTest, OtherDomainsAndCorruptFiles) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  const QString managed = QStringLiteral("com.zelvar.configuration.managed");
  EXPECT_TRUE(defaults->persistentDomainForName(managed).isEmpty());
  defaults->setPersistentDomain({{QStringLiteral("LMRDisableTeacherFeatures"), true}}, managed);
  EXPECT_TRUE(defaults->persistentDomainForName(managed).value(QStringLiteral("LMRDisableTeacherFeatures")).toBool());
  EXPECT_TRUE(QFile::exists(preferencesFile(managed)));
  EXPECT_FALSE(defaults->objectForKey(QStringLiteral("LMRDisableTeacherFeatures")).isValid());
  defaults->setPersistentDomain({{QStringLiteral("x"), 1}}, QStringLiteral("../escape"));
  EXPECT_FALSE(QFile::exists(dataDir() + QStringLiteral("/Library/escape.plist")));
  defaults->removePersistentDomainForName(managed);
  EXPECT_FALSE(QFile::exists(preferencesFile(managed)));

  // An unreadable preferences file starts empty; the next change replaces it.
  ASSERT_TRUE(NSData::writeToFile("not a plist", preferencesFile(QStringLiteral("com.zelvar.lumora")), 0));
  NSUserDefaults::resetStandardUserDefaults();
  auto fresh = NSUserDefaults::standardUserDefaults();
  EXPECT_TRUE(fresh->dictionaryRepresentation().isEmpty());
  fresh->setBool(true, QStringLiteral("b"));
  NSUserDefaults::resetStandardUserDefaults();
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("b")));
}
