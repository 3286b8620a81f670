#include "LumoraTest.h"

#include "Foundation/NSLocale.h"
#include "Foundation/NSLocalizedString.h"

#include <QDir>
#include <QFile>

using namespace lumora::test;

namespace {

class NSLocalizedStringTest : public LumoraTest {
protected:
  void TearDown() override {
    NSLocale::setPreferredLanguages({});
    LumoraTest::TearDown();
  }

  void write(const QString &relativePath, const QByteArray &bytes) {
    const QString path = dataDir() + QStringLiteral("/res/") + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  NSBundle bundle() const { return NSBundle(dataDir() + QStringLiteral("/res"), {}); }
};

TEST_F(NSLocalizedStringTest, ParsesTheStringsFormat) {
  const QByteArray text = "/* Sizes */\n"
                          "\"SIZE_BYTES_FORMAT\" = \"%@ bytes\";\n"
                          "// quotes\n"
                          "\"Quoted_Text_Format\" = \"\\U201C%@\\U201D\";\n"
                          "\"Escapes\" = \"a\\\"b\\\\c\\nd\";\n"
                          "bare = word;\n"
                          "\"key only\";\n";
  const auto table = NSStringsTableFromData(text);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->value(QStringLiteral("SIZE_BYTES_FORMAT")), QStringLiteral("%@ bytes"));
  EXPECT_EQ(table->value(QStringLiteral("Quoted_Text_Format")), QStringLiteral("\u201C%@\u201D"));
  EXPECT_EQ(table->value(QStringLiteral("Escapes")), QStringLiteral("a\"b\\c\nd"));
  EXPECT_EQ(table->value(QStringLiteral("bare")), QStringLiteral("word"));
  EXPECT_EQ(table->value(QStringLiteral("key only")), QStringLiteral("key only"));

  QByteArray utf16("\xFF\xFE");
  const QString source = QStringLiteral("\"k\" = \"\u00E9\";");
  utf16.append(reinterpret_cast<const char *>(source.utf16()), source.size() * 2);
  EXPECT_EQ(NSStringsTableFromData(utf16)->value(QStringLiteral("k")), QStringLiteral("\u00E9"));

  QString error;
  EXPECT_FALSE(NSStringsTableFromData("\"a\" = \"b\"\n\"c\" = \"d\";", &error).has_value());
  EXPECT_EQ(error, QStringLiteral("malformed entry at line 2"));
  EXPECT_FALSE(NSStringsTableFromData("\"a\" = \"unterminated;").has_value());
}

TEST_F(NSLocalizedStringTest, LooksUpTheLanguageTableAndFallsBackToTheKey) {
  write(QStringLiteral("en.lproj/Localizable.strings"), "\"Hello\" = \"Hello!\";\n\"Only_en\" = \"en\";");
  write(QStringLiteral("fr.lproj/Localizable.strings"), "\"Hello\" = \"Bonjour !\";");
  write(QStringLiteral("en.lproj/Other.strings"), "\"Hello\" = \"Hi\";");
  write(QStringLiteral("en.lproj/Broken.strings"), "\"Hello\" = ");
  const NSBundle b = bundle();

  NSLocale::setPreferredLanguages({QStringLiteral("fr-FR")});
  EXPECT_EQ(NSBundleLocalizedStringForKey(b, QStringLiteral("Hello"), {}, {}), QStringLiteral("Bonjour !"));
  EXPECT_EQ(NSBundleLocalizedStringForKey(b, QStringLiteral("Only_en"), {}, {}), QStringLiteral("Only_en"));
  NSLocale::setPreferredLanguages({QStringLiteral("de-DE"), QStringLiteral("it")});
  EXPECT_EQ(NSBundleLocalizedStringForKey(b, QStringLiteral("Hello"), {}, {}), QStringLiteral("Hello!"));
  EXPECT_EQ(NSBundleLocalizedStringForKey(b, QStringLiteral("Hello"), {}, QStringLiteral("Other")),
            QStringLiteral("Hi"));
  EXPECT_EQ(NSBundleLocalizedStringForKey(b, QStringLiteral("Missing"), {}, {}), QStringLiteral("Missing"));
  EXPECT_EQ(NSBundleLocalizedStringForKey(b, QStringLiteral("Missing"), QStringLiteral("Default"), {}),
            QStringLiteral("Default"));
  EXPECT_EQ(NSBundleLocalizedStringForKey(b, QStringLiteral("Hello"), {}, QStringLiteral("Broken")),
            QStringLiteral("Hello"));
  EXPECT_EQ(NSBundleLocalizedStringForKey(b, QStringLiteral("Hello"), {}, QStringLiteral("NoSuchTable")),
            QStringLiteral("Hello"));
}

// Without languages set, the table follows LANGUAGE, else the current locale, as each changes.
TEST_F(NSLocalizedStringTest, TheTableFollowsTheLanguagesAndTheLocaleAsTheyChange) {
  write(QStringLiteral("en.lproj/Localizable.strings"), "\"Hello\" = \"Hello!\";");
  write(QStringLiteral("fr.lproj/Localizable.strings"), "\"Hello\" = \"Bonjour !\";");
  write(QStringLiteral("de.lproj/Localizable.strings"), "\"Hello\" = \"Hallo!\";");
  const NSBundle b = bundle();
  const QByteArray savedLanguage = qgetenv("LANGUAGE");
  const bool hadLanguage = qEnvironmentVariableIsSet("LANGUAGE");
  const struct {
    const char *language; // null: unset
    const char *locale;
    const char *expected;
  } cases[] = {{nullptr, "fr_FR", "Bonjour !"}, {nullptr, "de_DE", "Hallo!"}, {nullptr, "it_IT", "Hello!"},
               {"fr_CA:de", "it_IT", "Bonjour !"}, {"de", "it_IT", "Hallo!"},     {nullptr, "fr_FR", "Bonjour !"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.language ? c.language : "-") + " " + c.locale);
    if (c.language)
      qputenv("LANGUAGE", c.language);
    else
      qunsetenv("LANGUAGE");
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QString::fromLatin1(c.locale)));
    EXPECT_EQ(NSBundleLocalizedStringForKey(b, QStringLiteral("Hello"), {}, {}), QString::fromUtf8(c.expected));
  }
  if (hadLanguage)
    qputenv("LANGUAGE", savedLanguage);
  else
    qunsetenv("LANGUAGE");
  NSLocale::setCurrentLocale(nullptr);
}

TEST_F(NSLocalizedStringTest, MainTableOverrideForTests) {
  EXPECT_EQ(NSLocalizedString(QStringLiteral("SOME_UNTRANSLATED_KEY"), QStringLiteral("comment")),
            QStringLiteral("SOME_UNTRANSLATED_KEY"));
  NSLocalizedStringSetMainTableForTesting({{QStringLiteral("SOME_UNTRANSLATED_KEY"), QStringLiteral("Translated")}});
  EXPECT_EQ(NSLocalizedString(QStringLiteral("SOME_UNTRANSLATED_KEY")), QStringLiteral("Translated"));
  NSLocalizedStringSetMainTableForTesting({});
  EXPECT_EQ(NSLocalizedString(QStringLiteral("SOME_UNTRANSLATED_KEY")), QStringLiteral("SOME_UNTRANSLATED_KEY"));
}

} // namespace
