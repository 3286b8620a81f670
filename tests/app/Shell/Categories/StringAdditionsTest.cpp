#include "LumoraTest.h"

#include "Foundation/NSError.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSLocale.h"
#include "Library/EDError.h"
#include "Shell/Categories/NSData+EDAdditions.h"
#include "Shell/Categories/NSError+EDErrorExtensions.h"
#include "Shell/Categories/NSMutableArray+EDAdditions.h"
#include "Shell/Categories/NSMutableDictionary+LMR.h"
#include "Shell/Categories/NSString+EDAdditions.h"
#include "Teacher/NSString+LMR.h"
#include "Foundation/NSLocale.h"
#include "UIKit/NSStringDrawing.h"

#include <QCryptographicHash>
#include <QHash>
#include <QUrl>

#include <cmath>
#include <thread>
#include <vector>

using namespace lumora::test;

namespace {

class EDStringAdditionsTest : public LumoraTest {};

// The numeral as the outline's table spells it for 1 to 109: a tens part, then a units part.
QString tableNumeral(unsigned n) {
  static const char *tens[] = {"X", "XX", "XXX", "XL", "L", "LX", "LXX", "LXXX", "XC", "C"};
  static const char *units[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
  QString numeral;
  if (n >= 10) numeral += QLatin1String(tens[n / 10 - 1]);
  if (n % 10) numeral += QLatin1String(units[n % 10 - 1]);
  return numeral;
}

TEST_F(EDStringAdditionsTest, RomanNumeralsAgreeWithTheOutlineTableAndGoOnBeyondIt) {
  for (unsigned n = 0; n <= 109; ++n)
    EXPECT_EQ(ED::romanNumeralWithInteger(n), tableNumeral(n)) << n;
  const std::pair<unsigned, const char *> cases[] = {{0, ""},     {4, "IV"},       {9, "IX"},      {14, "XIV"},
                                                     {40, "XL"},  {90, "XC"},      {99, "XCIX"},   {100, "C"},
                                                     {110, "CX"}, {2014, "MMXIV"}, {4000, "MMMM"}, {3999, "MMMCMXCIX"}};
  for (const auto &[n, numeral] : cases)
    EXPECT_EQ(ED::romanNumeralWithInteger(n), QLatin1String(numeral)) << n;
}

TEST_F(EDStringAdditionsTest, URLEncodingMatchesAnOutsideEncoderWithSpacesAsPlus) {
  const QString texts[] = {QStringLiteral("a b/é"), QStringLiteral("-._~"), QStringLiteral("1+1=2&x"),
                           QStringLiteral("100% ünïcödé ✓ 😀"), QStringLiteral("\t\r\n\"'<>#?")};
  for (const QString &text : texts) {
    SCOPED_TRACE(text.toStdString());
    const QString oracle =
        QString::fromLatin1(QUrl::toPercentEncoding(text)).replace(QStringLiteral("%20"), QStringLiteral("+"));
    EXPECT_EQ(LMR::urlEncodedString(text), oracle);
  }
  EXPECT_EQ(LMR::urlEncodedString(QStringLiteral("a b/é")), QStringLiteral("a+b%2F%C3%A9"));
  EXPECT_EQ(LMR::urlEncodedString(QStringLiteral("-._~ +")), QStringLiteral("-._~+%2B"));
  // The bytes end at the first NUL.
  EXPECT_EQ(LMR::urlEncodedString(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")), QStringLiteral("ab"));
}

TEST_F(EDStringAdditionsTest, QueryStringsEncodeKeysAndValues) {
  EXPECT_EQ(ED::queryStringFromDictionary({}), QString());
  EXPECT_EQ(ED::queryStringFromDictionary({{QStringLiteral("k"), QStringLiteral("v")}}), QStringLiteral("k=v"));
  const QVariantMap dictionary = {{QStringLiteral("token"), QStringLiteral("a&b=c")},
                                  {QStringLiteral("device name"), QStringLiteral("Ann's phone")},
                                  {QStringLiteral("count"), 3},
                                  {QStringLiteral("on"), true}};
  const QString query = ED::queryStringFromDictionary(dictionary);
  EXPECT_EQ(query, QStringLiteral("count=3&device+name=Ann%27s+phone&on=1&token=a%26b%3Dc"));
  // An outside reader gets every pair back as it was, and no more pairs.
  QHash<QString, QString> read;
  for (const QString &pair : query.split(u'&')) {
    const QStringList parts = pair.split(u'=');
    ASSERT_EQ(parts.size(), 2) << pair.toStdString();
    const auto decode = [](QString s) { return QUrl::fromPercentEncoding(s.replace(u'+', u' ').toUtf8()); };
    read.insert(decode(parts[0]), decode(parts[1]));
  }
  EXPECT_EQ(read.size(), 4);
  EXPECT_EQ(read.value(QStringLiteral("token")), QStringLiteral("a&b=c"));
  EXPECT_EQ(read.value(QStringLiteral("device name")), QStringLiteral("Ann's phone"));
}

TEST_F(EDStringAdditionsTest, DigestsMatchPublishedVectors) {
  // RFC 1321 and FIPS 180-2 test vectors.
  EXPECT_EQ(LMR::MD5(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
  EXPECT_EQ(LMR::MD5(QStringLiteral("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
  EXPECT_EQ(LMR::MD5(QStringLiteral("message digest")), QStringLiteral("f96b697d7cb7938d525a2f31aaf161d0"));
  EXPECT_EQ(LMR::MD5(QStringLiteral("abc") + QChar(0) + QStringLiteral("def")), LMR::MD5(QStringLiteral("abc")));
  EXPECT_EQ(ED::SHA256Hash(QByteArrayLiteral("abc")).toHex(),
            QByteArrayLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  EXPECT_EQ(ED::SHA256Hash(QByteArray()).toHex(),
            QByteArrayLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

TEST_F(EDStringAdditionsTest, PersonIDIsThePlainHashKeptOnceAndNeverLogged) {
  const QString dsid = QStringLiteral("8231447710");
  const QString expected =
      QString::fromLatin1(QCryptographicHash::hash(dsid.toUtf8(), QCryptographicHash::Sha256).toHex());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const QString first = ED::personIDFromDSID(dsid);
  QString second;
  std::thread other([&] { second = ED::personIDFromDSID(QString(dsid)); });
  other.join();
  const std::string out = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(first, expected);
  EXPECT_EQ(first.size(), 64);
  // The same stored text answers every caller.
  EXPECT_EQ(first.constData(), second.constData());
  EXPECT_EQ(out.find(dsid.toStdString()), std::string::npos);
  EXPECT_EQ(out.find(expected.toStdString()), std::string::npos);
}

TEST_F(EDStringAdditionsTest, RandomStringsUseTheAlphabetWithoutModuloBias) {
  EXPECT_EQ(LMR::randomAlphanumericStringWithLength(0), QString());
  EXPECT_EQ(LMR::randomAlphanumericStringWithLength(-3), QString());
  EXPECT_EQ(LMR::randomAlphanumericStringWithLength(17).size(), 17);
  EXPECT_NE(LMR::randomAlphanumericStringWithLength(32), LMR::randomAlphanumericStringWithLength(32));

  // 72 000 draws: each digit is expected 2 000 times (it is in the alphabet twice), each letter
  // 1 000. Without rejection the alphabet's first 40 entries would come a third more often.
  const QString drawn = LMR::randomAlphanumericStringWithLength(72000);
  QHash<QChar, int> counts;
  for (const QChar c : drawn)
    ++counts[c];
  const QString alphabet = QStringLiteral("1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXZY");
  EXPECT_EQ(counts.size(), alphabet.size());
  for (const QChar c : alphabet) {
    const int expected = c.isDigit() ? 2000 : 1000;
    EXPECT_NEAR(counts.value(c), expected, expected / 5) << QString(c).toStdString();
  }
}

TEST_F(EDStringAdditionsTest, TrimmingCapitalisingAndComparing) {
  EXPECT_EQ(LMR::trim(QString()), QString());
  EXPECT_TRUE(LMR::trim(QString()).isNull());
  EXPECT_EQ(LMR::trim(QStringLiteral(" \t a b \n")), QStringLiteral("a b"));
  EXPECT_EQ(LMR::stringByReplacingNewLineCharactersWithHTMLBreakTags(QStringLiteral(" a\nb\n ")),
            QStringLiteral("a<br>b"));
  EXPECT_EQ(LMR::stringByReplacingHTMLBreakTagsWithNewLineCharacters(QStringLiteral("a<br>b<BR>c<br/> ")),
            QStringLiteral("a\nb<BR>c<br/>"));
  EXPECT_EQ(LMR::stringByRemovingSpaces(QStringLiteral("  a b\tc  ")), QStringLiteral("ab\tc"));

  const std::pair<QString, QString> capitalised[] = {{QString(), QString()},
                                                     {QStringLiteral(""), QStringLiteral("")},
                                                     {QStringLiteral("hello world"), QStringLiteral("Hello world")},
                                                     {QStringLiteral("élan"), QStringLiteral("Élan")},
                                                     {QStringLiteral("1st"), QStringLiteral("1st")},
                                                     {QStringLiteral("𐐨x"), QStringLiteral("𐐀x")}};
  for (const auto &[in, out] : capitalised)
    EXPECT_EQ(LMR::stringWithFirstLetterCapitalized(in), out);

  EXPECT_TRUE(LMR::isEqualStrings(QString(), QString()));
  EXPECT_FALSE(LMR::isEqualStrings(QString(), QStringLiteral("")));
  EXPECT_FALSE(LMR::isEqualStrings(QStringLiteral("a"), QString()));
  EXPECT_TRUE(LMR::isEqualStrings(QStringLiteral("a"), QStringLiteral("a")));
  EXPECT_FALSE(LMR::isEqualStrings(QStringLiteral("a"), QStringLiteral("A")));
  EXPECT_TRUE(LMR::contains(QStringLiteral("Not authorised"), QStringLiteral("auth")));
  EXPECT_FALSE(LMR::contains(QStringLiteral("Not authorised"), QStringLiteral("Auth")));

  const std::pair<QVariant, bool> empties[] = {{QVariant(), true},
                                               {NSNull::null(), true},
                                               {QStringLiteral(""), true},
                                               {QStringLiteral(" \n\t"), true},
                                               {QStringLiteral(" a "), false},
                                               {3, false}};
  for (const auto &[value, empty] : empties)
    EXPECT_EQ(LMR::isEmptyString(value), empty) << value.toString().toStdString();
  // Blank as trimming finds it: the separators and spaces of every script, nothing else.
  const std::pair<QString, bool> texts[] = {{QString(), true},
                                            {QStringLiteral("\r\n\u2028\u3000\u00a0"), true},
                                            {QStringLiteral("  \u200b  "), false},
                                            {QStringLiteral(" \U0001D11E "), false},
                                            {QString(QChar(0xD834)), false},
                                            {QStringLiteral("\t\tx"), false},
                                            {QStringLiteral("x\t\t"), false}};
  for (const auto &[text, empty] : texts) {
    EXPECT_EQ(LMR::isEmptyString(text), empty) << text.toStdString();
    EXPECT_EQ(LMR::isEmptyString(text), LMR::trim(text).isEmpty()) << text.toStdString();
  }
}

TEST_F(EDStringAdditionsTest, TimeIntervalsAsHoursMinutesSeconds) {
  const std::pair<double, const char *> cases[] = {
      {0, "00:00:00"},     {59.9, "00:00:59"},         {3600, "01:00:00"},    {3725, "01:02:05"},
      {-61, "00:-01:-01"}, {std::nan(""), "00:00:00"}, {INFINITY, "00:00:00"}};
  for (const auto &[seconds, text] : cases)
    EXPECT_EQ(LMR::stringFromTimeInterval(seconds), QLatin1String(text)) << seconds;
  // Each thread formats with a formatter of its own.
  QString elsewhere;
  std::thread other([&] { elsewhere = LMR::stringFromTimeInterval(3725); });
  other.join();
  EXPECT_EQ(elsewhere, QStringLiteral("01:02:05"));
  // A change of the user's locale after the first use is followed.
  NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier(QStringLiteral("ar_EG")));
  EXPECT_EQ(LMR::stringFromTimeInterval(3725), QString::fromUtf16(u"٠١:٠٢:٠٥"));
  NSLocale::setCurrentLocale(nullptr);
  EXPECT_EQ(LMR::stringFromTimeInterval(3725), QStringLiteral("01:02:05"));
}

TEST_F(EDStringAdditionsTest, WordCountPrefixAndEnrollmentCodes) {
  struct Case {
    const char *text;
    unsigned maximum;
    const char *prefix;
  };
  const Case cases[] = {{"a b c", 1, "a b "},
                        {"a b", 1, "a b"},
                        {"a b c", 0, ""},
                        {"", 3, ""},
                        {"a  b c", 1, "a  "},
                        {"a b c d", 2, "a b c "},
                        {"one\ntwo three", 5, "one\ntwo three"}};
  for (const Case &c : cases)
    EXPECT_EQ(ED::substringWithMaximumWordCount(QString::fromUtf8(c.text), c.maximum), QString::fromUtf8(c.prefix))
        << c.text << " / " << c.maximum;

  EXPECT_EQ(ED::canonicalEnrollCode(QStringLiteral("  ab3-D é9 x_Y! ")), QStringLiteral("ab3D9xY"));
  const std::pair<const char *, bool> codes[] = {
      {"abcd1234", false}, {"abcd12345", true}, {"abcd-12345", false}, {"ABCDé1234", false}, {"", false}};
  for (const auto &[code, valid] : codes)
    EXPECT_EQ(ED::isValidCanonicalCode(QString::fromUtf8(code)), valid) << code;
}

TEST_F(EDStringAdditionsTest, StyledHTMLBody) {
  EXPECT_EQ(ED::styleStringWithTag(QStringLiteral("html"), {{QStringLiteral("color"), QStringLiteral("red")}}),
            QStringLiteral("html {color: red;}"));
  const QVariantMap properties = {{QStringLiteral("font-family"), QStringLiteral("Georgia")},
                                  {QStringLiteral("font-size"), QStringLiteral("15.9")},
                                  {QStringLiteral("line-height"), 20.7},
                                  {QStringLiteral("margin-left"), 8},
                                  {QStringLiteral("color"), QStringLiteral("#333")},
                                  {QStringLiteral("headerExtra"), QStringLiteral("<meta name='x'>")}};
  EXPECT_EQ(
      ED::styledHTMLBodyWithProperties(QStringLiteral("<p>Hi</p>"), properties),
      QStringLiteral("<html><head><meta name='x'><style type='text/css'>"
                     "html {color: #333;font-family: 'Georgia';font-size: 15px;line-height: 20px;margin-left: 8px;}"
                     "a:link {color: #007AFC;text-decoration: none;}"
                     "a:visited {color: #007AFC;text-decoration: none;}"
                     "a:active {background-color: #CCCCCC;}"
                     "</style></head><body><p>Hi</p></body></html>"));
  // Without properties: the system font's family, size 12 and line height.
  const UIFontPtr system = UIFont::systemFontOfSize(12);
  const QString plain = ED::styledHTMLBodyWithProperties(QStringLiteral("x"), {});
  EXPECT_TRUE(plain.startsWith(
      QStringLiteral("<html><head><style type='text/css'>html {font-family: '%1';font-size: 12px;line-height: %2px;}")
          .arg(system->familyName())
          .arg(int(system->lineHeight()))))
      << plain.toStdString();
}

TEST_F(EDStringAdditionsTest, TailAroundAMatchFitsTheBox) {
  const UIFontPtr font = UIFont::systemFontOfSize(12);
  const QString text = QStringLiteral("The course begins with an overview. Students then read the first chapter "
                                      "about photosynthesis and write a short summary of the light reactions.");
  const auto fits = [&](const QString &part, CGSize size) {
    return boundingRectWithSize(part, CGSizeMake(size.width, CGFLOAT_MAX), NSStringDrawingUsesLineFragmentOrigin,
                                {{NSFontAttributeName, QVariant::fromValue(font)}})
               .size.height <= size.height;
  };
  const CGSize oneLine = CGSizeMake(150, font->lineHeight() + 1);
  EXPECT_TRUE(ED::tailStringContainingSubstring(text, QStringLiteral("chemistry"), oneLine, font).isNull());
  EXPECT_EQ(ED::tailStringContainingSubstring(text, QStringLiteral("chapter"), oneLine, nullptr), text);
  EXPECT_EQ(ED::tailStringContainingSubstring(text, QStringLiteral("course"), CGSizeMake(1000, 100), font), text);
  // Too small for the matched word alone.
  EXPECT_TRUE(
      ED::tailStringContainingSubstring(text, QStringLiteral("photosynthesis"), CGSizeMake(150, 3), font).isNull());

  const QString window = ED::tailStringContainingSubstring(text, QStringLiteral("PHOTO"), oneLine, font);
  ASSERT_FALSE(window.isEmpty());
  EXPECT_TRUE(window.contains(QStringLiteral("photosynthesis"))) << window.toStdString();
  EXPECT_TRUE(fits(window, oneLine));
  EXPECT_TRUE(text.contains(window));
  EXPECT_LT(window.size(), text.size());
  // Whole words only: the window starts and ends at word edges.
  const qsizetype at = text.indexOf(window);
  EXPECT_TRUE(at == 0 || !text.at(at - 1).isLetterOrNumber());
  EXPECT_TRUE(!text.at(at + window.size()).isLetterOrNumber());
  EXPECT_TRUE(window.at(0).isLetterOrNumber() && window.back().isLetterOrNumber());
}

TEST_F(EDStringAdditionsTest, ArrayMovesAndOptionalDictionaryValues) {
  struct Case {
    unsigned from, to;
    std::vector<int> result;
  };
  const Case cases[] = {{0, 2, {2, 3, 1, 4}}, {3, 0, {4, 1, 2, 3}}, {1, 1, {1, 2, 3, 4}},
                        {1, 3, {1, 3, 4, 2}}, {4, 0, {1, 2, 3, 4}}, {0, 4, {1, 2, 3, 4}}};
  for (const Case &c : cases) {
    std::vector<int> list = {1, 2, 3, 4};
    ED::moveObjectFromSourceIndex(list, c.from, c.to);
    EXPECT_EQ(list, c.result) << c.from << " to " << c.to;
  }
  // The moved object stays alive across the move.
  std::vector<std::shared_ptr<int>> posts = {std::make_shared<int>(1), std::make_shared<int>(2)};
  const std::weak_ptr<int> first = posts[0];
  EXPECT_TRUE(ED::moveObjectFromSourceIndex(posts, 0, 1));
  EXPECT_EQ(posts[1], first.lock());
  QVariantList empty;
  EXPECT_FALSE(ED::moveObjectFromSourceIndex(empty, 0, 0));

  QVariantMap map = {{QStringLiteral("a"), 1}};
  LMR::setOrRemoveObject(map, 2, QStringLiteral("b"));
  LMR::setOrRemoveObject(map, QVariant(), QStringLiteral("a"));
  LMR::setOrRemoveObject(map, NSNull::null(), QStringLiteral("c"));
  EXPECT_EQ(map.keys(), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
}

TEST_F(EDStringAdditionsTest, OnlyOwnErrorsRememberBeingShown) {
  const auto shown = std::make_shared<EDError>(QStringLiteral("EDErrorDomain"), 3, QVariantMap{}, true);
  const auto unshown = std::make_shared<EDError>(QStringLiteral("EDErrorDomain"), 3);
  const auto plain = std::make_shared<NSError>(QStringLiteral("NSURLErrorDomain"), -1009, QVariantMap{});
  EXPECT_TRUE(ED::isErrorPresentedToUser(shown));
  EXPECT_FALSE(ED::isErrorPresentedToUser(unshown));
  EXPECT_FALSE(ED::isErrorPresentedToUser(plain));
  EXPECT_FALSE(ED::isErrorPresentedToUser(nullptr));
}

} // namespace
