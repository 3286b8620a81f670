#include "Foundation/NSLocale.h"
#include "Foundation/NSString.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(NSStringTextTest, CharacterSetMembership) {
  const struct {
    NSCharacterSet set;
    const char *name;
    std::vector<char32_t> members;
    std::vector<char32_t> others;
  } cases[] = {
      {NSCharacterSet::whitespaceCharacterSet(),
       "whitespace",
       {' ', '\t', 0xA0, 0x3000, 0x2009},
       {'\n', '\r', 0x85, 0x2028, 'a'}},
      {NSCharacterSet::newlineCharacterSet(), "newline", {'\n', 0x0B, 0x0C, '\r', 0x85, 0x2028, 0x2029}, {' ', '\t'}},
      {NSCharacterSet::whitespaceAndNewlineCharacterSet(),
       "whitespaceAndNewline",
       {' ', '\t', '\n', 0x85, 0x2028, 0x2029},
       {'x', 0x200B}},
      {NSCharacterSet::controlCharacterSet(), "control", {0x00, 0x1F, 0x7F, 0x200B, 0x200E, 0xFEFF}, {' ', 'a'}},
      {NSCharacterSet::alphanumericCharacterSet(),
       "alphanumeric",
       {'a', 'Z', '5', 0xE9, 0x0301, 0x4E2D, 0x0663, 0x1D400},
       {'-', ' ', '_'}},
      {NSCharacterSet::decimalDigitCharacterSet(), "decimalDigit", {'0', '9', 0x0663, 0xFF15}, {'a', 0x00BD, 0x2460}},
      {NSCharacterSet::URLQueryAllowedCharacterSet(),
       "query",
       {'a', '?', '/', '=', '&', '@', '~'},
       {'#', ' ', '%', '[', 0xE9}},
      {NSCharacterSet::URLPathAllowedCharacterSet(), "path", {'/', ':', '@', '='}, {'?', ';', '#', ' '}},
      {NSCharacterSet::URLHostAllowedCharacterSet(), "host", {'[', ']', ':', '.'}, {'/', '@', '?'}},
      {NSCharacterSet::URLFragmentAllowedCharacterSet(), "fragment", {'?', '/'}, {'#'}},
      {NSCharacterSet::URLUserAllowedCharacterSet(), "user", {'!', ';', '='}, {':', '@', '/'}},
      {NSCharacterSet::URLPasswordAllowedCharacterSet(), "password", {'$', ';'}, {':', '@'}},
  };
  for (const auto &c : cases) {
    for (char32_t m : c.members)
      EXPECT_TRUE(c.set.longCharacterIsMember(m)) << c.name << " U+" << std::hex << uint32_t(m);
    for (char32_t o : c.others)
      EXPECT_FALSE(c.set.longCharacterIsMember(o)) << c.name << " U+" << std::hex << uint32_t(o);
  }
  NSCharacterSet custom = NSCharacterSet::characterSetWithCharactersInString(QStringLiteral("ab\U0001F600"));
  custom.removeCharactersInString(QStringLiteral("b"));
  EXPECT_TRUE(custom.longCharacterIsMember(0x1F600));
  EXPECT_FALSE(custom.characterIsMember(u'b'));
  EXPECT_TRUE(custom.invertedSet().characterIsMember(u'b'));
}

TEST(NSStringTextTest, TrimmingAndSplitting) {
  const NSCharacterSet blank = NSCharacterSet::whitespaceAndNewlineCharacterSet();
  EXPECT_EQ(NSString::stringByTrimmingCharactersInSet(QStringLiteral(" \t\u2028 x y\u0085\n"), blank),
            QStringLiteral("x y"));
  EXPECT_EQ(NSString::stringByTrimmingCharactersInSet(QStringLiteral(" \n "), blank), QStringLiteral(""));
  EXPECT_EQ(
      NSString::stringByTrimmingCharactersInSet(QStringLiteral("\nx\n"), NSCharacterSet::whitespaceCharacterSet()),
      QStringLiteral("\nx\n"));
  EXPECT_EQ(NSString::componentsSeparatedByCharactersInSet(
                QStringLiteral("a,b;;c"), NSCharacterSet::characterSetWithCharactersInString(QStringLiteral(",;"))),
            (QStringList{QStringLiteral("a"), QStringLiteral("b"), QString(), QStringLiteral("c")}));
  EXPECT_EQ(NSString::rangeOfCharacterFromSet(QStringLiteral("ab1c2"), NSCharacterSet::decimalDigitCharacterSet(),
                                              NSBackwardsSearch),
            NSMakeRange(4, 1));
}

struct Enumerated {
  QStringList substrings;
  std::vector<NSRange> enclosing;
};

Enumerated enumerate(const QString &text, NSStringEnumerationOptions options, int limit = 100) {
  Enumerated out;
  NSString::enumerateSubstringsInRange(text, NSMakeRange(0, text.size()), options,
                                       [&](const QString &s, NSRange range, NSRange enclosing, bool *stop) {
                                         EXPECT_EQ(s, text.mid(range.location, range.length));
                                         out.substrings << s;
                                         out.enclosing.push_back(enclosing);
                                         if (out.substrings.size() == limit) *stop = true;
                                       });
  return out;
}

TEST(NSStringTextTest, WordEnumeration) {
  const QString text = QStringLiteral("\"The A-Team\", it's 2 o'clock! \u4E2D\u6587");
  const Enumerated words = enumerate(text, NSStringEnumerationByWords);
  EXPECT_EQ(words.substrings,
            (QStringList{QStringLiteral("The"), QStringLiteral("A"), QStringLiteral("Team"), QStringLiteral("it's"),
                         QStringLiteral("2"), QStringLiteral("o'clock"), QStringLiteral("\u4E2D\u6587")}))
      << words.substrings.join(u'|').toStdString();
  // A word's enclosing range runs to the next word.
  ASSERT_GE(words.enclosing.size(), 4u);
  EXPECT_EQ(words.enclosing[3], NSMakeRange(14, 5)); // "it's "
  EXPECT_EQ(enumerate(text, NSStringEnumerationByWords, 2).substrings.size(), 2);
  EXPECT_EQ(enumerate(QStringLiteral("a b c"), NSStringEnumerationByWords | NSStringEnumerationReverse).substrings,
            (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
  EXPECT_TRUE(enumerate(QStringLiteral(" ... "), NSStringEnumerationByWords).substrings.isEmpty());
}

TEST(NSStringTextTest, SentenceLineAndCharacterEnumeration) {
  const Enumerated sentences =
      enumerate(QStringLiteral("First one. Second one?  Third"), NSStringEnumerationBySentences);
  EXPECT_EQ(sentences.substrings,
            (QStringList{QStringLiteral("First one."), QStringLiteral("Second one?"), QStringLiteral("Third")}));
  EXPECT_EQ(sentences.enclosing[1], NSMakeRange(11, 13));
  const Enumerated lines = enumerate(QStringLiteral("a\r\nb\n\nc\u2028d"), NSStringEnumerationByLines);
  EXPECT_EQ(lines.substrings, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QString(), QStringLiteral("c"),
                                           QStringLiteral("d")}));
  EXPECT_EQ(lines.enclosing[0], NSMakeRange(0, 3));
  EXPECT_EQ(enumerate(QStringLiteral("c\u2028d"), NSStringEnumerationByParagraphs).substrings.size(), 1);
  EXPECT_EQ(enumerate(QStringLiteral("e\u0301\U0001F600x"), NSStringEnumerationByComposedCharacterSequences).substrings,
            (QStringList{QStringLiteral("e\u0301"), QStringLiteral("\U0001F600"), QStringLiteral("x")}));
  EXPECT_EQ(NSString::rangeOfComposedCharacterSequenceAtIndex(QStringLiteral("ae\u0301"), 2), NSMakeRange(1, 2));
}

TEST(NSStringTextTest, PercentEscaping) {
  using namespace NSString;
  const QString extra = QStringLiteral("!$&'()+,/:;=?@");
  EXPECT_EQ(stringByAddingPercentEscapes(QStringLiteral("a b&c=d/é*#%"), {}, extra, NSUTF8StringEncoding),
            QStringLiteral("a%20b%26c%3Dd%2F%C3%A9*%23%25"));
  EXPECT_EQ(stringByAddingPercentEscapesUsingEncoding(QStringLiteral("a b/é?"), NSUTF8StringEncoding),
            QStringLiteral("a%20b/%C3%A9?"));
  EXPECT_EQ(stringByAddingPercentEscapesUsingEncoding(QStringLiteral("é"), NSISOLatin1StringEncoding),
            QStringLiteral("%E9"));
  EXPECT_TRUE(stringByAddingPercentEscapesUsingEncoding(QStringLiteral("\u20AC"), NSISOLatin1StringEncoding).isNull());
  EXPECT_TRUE(stringByAddingPercentEncodingWithAllowedCharacters(QString(QChar(0xD800)),
                                                                 NSCharacterSet::URLQueryAllowedCharacterSet())
                  .isNull());
  EXPECT_EQ(stringByAddingPercentEncodingWithAllowedCharacters(QStringLiteral("q=a b#\U0001F600"),
                                                               NSCharacterSet::URLQueryAllowedCharacterSet()),
            QStringLiteral("q=a%20b%23%F0%9F%98%80"));
  EXPECT_EQ(stringByAddingPercentEscapesUsingEncoding(QStringLiteral(""), NSUTF8StringEncoding), QStringLiteral(""));

  const struct {
    const char *escaped;
    NSStringEncoding encoding;
    const char *expected; // nullptr: nil
  } decodes[] = {
      {"a%20b%C3%A9+", NSUTF8StringEncoding, "a b\xC3\xA9+"},
      {"%e9", NSISOLatin1StringEncoding, "\xC3\xA9"},
      {"%E9", NSUTF8StringEncoding, nullptr},       // not UTF-8
      {"%C0%AF", NSUTF8StringEncoding, nullptr},    // overlong
      {"%ED%A0%80", NSUTF8StringEncoding, nullptr}, // a surrogate
      {"%C3", NSUTF8StringEncoding, nullptr},       // cut short
      {"%C3x%A9", NSUTF8StringEncoding, nullptr},   // split by a character
      {"100%", NSUTF8StringEncoding, nullptr},
      {"%zz", NSUTF8StringEncoding, nullptr},
      {"plain", NSUTF8StringEncoding, "plain"},
      {"", NSUTF8StringEncoding, ""},
      {"%F0%9F%98%80%41b%20", NSUTF8StringEncoding, "\xF0\x9F\x98\x80" "Ab "},
      {"a%4", NSUTF8StringEncoding, nullptr},
      {"x%41%42y", NSASCIIStringEncoding, "xABy"},
      {"%41%E9", NSASCIIStringEncoding, nullptr},
  };
  for (const auto &d : decodes) {
    const QString result = stringByReplacingPercentEscapesUsingEncoding(QString::fromUtf8(d.escaped), d.encoding);
    if (d.expected) {
      EXPECT_EQ(result, QString::fromUtf8(d.expected)) << d.escaped;
      EXPECT_FALSE(result.isNull()) << d.escaped;
    } else
      EXPECT_TRUE(result.isNull()) << d.escaped;
  }
  EXPECT_TRUE(stringByRemovingPercentEncoding(QString()).isNull());
}

TEST(NSStringTextTest, LocaleAwareCase) {
  using namespace NSString;
  EXPECT_EQ(uppercaseStringWithLocale(QStringLiteral("istanbul"), QStringLiteral("tr")),
            QStringLiteral("\u0130STANBUL"));
  EXPECT_EQ(uppercaseString(QStringLiteral("istanbul")), QStringLiteral("ISTANBUL"));
  EXPECT_EQ(uppercaseString(QStringLiteral("stra\u00DFe")), QStringLiteral("STRASSE"));
  EXPECT_EQ(lowercaseStringWithLocale(QStringLiteral("I"), QStringLiteral("tr")), QStringLiteral("\u0131"));
  EXPECT_EQ(
      uppercaseStringWithLocale(QStringLiteral("i"), NSLocale::localeWithLocaleIdentifier(QStringLiteral("tr_TR"))),
      QStringLiteral("\u0130"));
  EXPECT_EQ(uppercaseStringWithLocale(QStringLiteral("i"), NSLocalePtr()), QStringLiteral("I"));
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("tr_TR")));
  EXPECT_EQ(uppercaseStringWithLocale(QStringLiteral("i"), QString()), QStringLiteral("\u0130")); // the current locale
  NSLocale::setCurrentLocale(nullptr);
  EXPECT_EQ(capitalizedString(QStringLiteral("hello wORLD\tit's hello-world")),
            QStringLiteral("Hello World\tIt's Hello-world"));
}

TEST(NSStringTextTest, IdentifiersAndHash) {
  const QString uuid = NSString::UUIDString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                  .match(uuid)
                  .hasMatch())
      << uuid.toStdString();
  EXPECT_NE(uuid, NSString::UUIDString());
  // Fixed values: stored identifiers depend on them staying the same in every run and release.
  EXPECT_EQ(NSString::stableHash(QString()), 2166136261u);
  EXPECT_EQ(NSString::stableHash(QStringLiteral("a")), 0x2B24D044u);
  EXPECT_EQ(NSString::stableHash(QStringLiteral("Lumora")), 0xE19B4805u);
  EXPECT_NE(NSString::stableHash(QStringLiteral("ab")), NSString::stableHash(QStringLiteral("ba")));
}

} // namespace
