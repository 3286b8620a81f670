#include "Shell/Categories/NSString+EDAdditions.h"

#include "Categories/NSData+QVDigest.h"
#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSString.h"
#include "Shell/Categories/NSData+EDAdditions.h"
#include "Teacher/NSString+LMR.h"
#include "UIKit/NSStringDrawing.h"

#include <QHash>

#include <cmath>
#include <mutex>
#include <vector>

namespace {

// A dictionary value as its description: numbers and text as they read, truth values as 1 and 0.
QString EDStringAdditions_description(const QVariant &value) {
  if (value.typeId() == QMetaType::Bool) return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
  return value.toString();
}

bool EDStringAdditions_isASCIIAlphanumeric(QChar c) {
  const char16_t u = c.unicode();
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

bool EDStringAdditions_fits(const QString &text, CGSize size, const UIFontPtr &font) {
  const CGRect box =
      boundingRectWithSize(text, CGSizeMake(size.width, CGFLOAT_MAX), NSStringDrawingUsesLineFragmentOrigin,
                           {{NSFontAttributeName, QVariant::fromValue(font)}});
  return box.size.height <= size.height;
}

} // namespace

namespace ED {

QString styleStringWithTag(const QString &tag, const QVariantMap &styleAttributes) {
  QString rule = tag + QStringLiteral(" {");
  for (auto it = styleAttributes.constBegin(); it != styleAttributes.constEnd(); ++it)
    rule += it.key() + QStringLiteral(": ") + EDStringAdditions_description(it.value()) + u';';
  return rule + u'}';
}

QString romanNumeralWithInteger(NSUInteger n) {
  static const struct {
    NSUInteger value;
    const char *letters;
  } kPairs[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
                {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
  QString numeral;
  for (const auto &pair : kPairs) {
    for (; n >= pair.value; n -= pair.value)
      numeral += QLatin1String(pair.letters);
  }
  return numeral;
}

QString alphabeticNumeralWithIndex(NSUInteger index) {
  QString letters;
  for (NSUInteger n = index + 1; n > 0; n /= 26) {
    --n;
    letters.prepend(QChar(char16_t(u'A' + n % 26)));
  }
  return letters;
}

QString queryStringFromDictionary(const QVariantMap &dictionary) {
  QString query;
  for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it) {
    if (it != dictionary.constBegin()) query += u'&';
    query += LMR::urlEncodedString(it.key()) + u'=' + LMR::urlEncodedString(EDStringAdditions_description(it.value()));
  }
  return query;
}

QString styledHTMLBodyWithProperties(const QString &text, const QVariantMap &properties) {
  const auto number = [&](const QString &key) { return properties.value(key).toDouble(); };
  const auto pixels = [](double value) { return QStringLiteral("%1px").arg(static_cast<int>(std::trunc(value))); };
  const CGFloat fontSize =
      properties.contains(QStringLiteral("font-size")) ? number(QStringLiteral("font-size")) : 12.0;
  const UIFontPtr reference = UIFont::systemFontOfSize(fontSize);
  const CGFloat lineHeight = properties.contains(QStringLiteral("line-height")) ? number(QStringLiteral("line-height"))
                                                                                : reference->lineHeight();
  const QString family = properties.contains(QStringLiteral("font-family"))
                             ? properties.value(QStringLiteral("font-family")).toString()
                             : reference->familyName();

  QVariantMap html;
  html.insert(QStringLiteral("font-family"), QStringLiteral("'%1'").arg(family));
  html.insert(QStringLiteral("font-size"), pixels(fontSize));
  html.insert(QStringLiteral("line-height"), pixels(lineHeight));
  for (const QString &key : {QStringLiteral("color"), QStringLiteral("background-color")}) {
    if (properties.contains(key)) html.insert(key, properties.value(key));
  }
  for (const QString &key : {QStringLiteral("margin-top"), QStringLiteral("margin-bottom"),
                            QStringLiteral("margin-left"), QStringLiteral("margin-right")}) {
    if (properties.contains(key)) html.insert(key, pixels(number(key)));
  }
  const QVariantMap link = {{QStringLiteral("color"), QStringLiteral("#007AFC")},
                            {QStringLiteral("text-decoration"), QStringLiteral("none")}};
  const QVariantMap active = {{QStringLiteral("background-color"), QStringLiteral("#CCCCCC")}};
  return QStringLiteral("<html><head>") + properties.value(QStringLiteral("headerExtra")).toString() +
         QStringLiteral("<style type='text/css'>") + styleStringWithTag(QStringLiteral("html"), html) +
         styleStringWithTag(QStringLiteral("a:link"), link) + styleStringWithTag(QStringLiteral("a:visited"), link) +
         styleStringWithTag(QStringLiteral("a:active"), active) + QStringLiteral("</style></head><body>") + text +
         QStringLiteral("</body></html>");
}

QString tailStringContainingSubstring(const QString &text, const QString &search, CGSize size, const UIFontPtr &font) {
  if (search.isEmpty()) return {};
  const qsizetype match = text.indexOf(search, 0, Qt::CaseInsensitive);
  if (match < 0) return {};
  const NSRange whole = NSMakeRange(0, NSUInteger(text.size()));

  // The tail runs from the first sentence that begins at or before the match to the text's end.
  qsizetype tailStart = -1;
  NSString::enumerateSubstringsInRange(text, whole,
                                       NSStringEnumerationBySentences | NSStringEnumerationSubstringNotRequired,
                                       [&](const QString &, NSRange range, NSRange, bool *stop) {
                                         if (qsizetype(range.location) <= match) tailStart = qsizetype(range.location);
                                         *stop = true;
                                       });
  if (tailStart < 0) return {};
  const QString tail = text.mid(tailStart);
  if (!font) return tail;

  // Word tokens of the tail, in the tail's indexes.
  std::vector<NSRange> words;
  NSString::enumerateSubstringsInRange(
      tail, NSMakeRange(0, NSUInteger(tail.size())),
      NSStringEnumerationByWords | NSStringEnumerationSubstringNotRequired,
      [&](const QString &, NSRange range, NSRange, bool *) { words.push_back(range); });
  const qsizetype wordStart = match - tailStart;
  qsizetype wordEnd = wordStart + search.size();
  for (const NSRange &word : words) {
    if (qsizetype(word.location) == wordStart) {
      wordEnd = qsizetype(NSMaxRange(word));
      break;
    }
  }
  if (EDStringAdditions_fits(tail.left(wordEnd), size, font)) return tail;

  std::vector<NSRange> before, after; // before: nearest first
  for (const NSRange &word : words) {
    if (qsizetype(word.location) < wordStart)
      before.insert(before.begin(), word);
    else
      after.push_back(word);
  }
  qsizetype start = wordStart, end = wordStart;
  size_t nextBefore = 0, nextAfter = 0;
  bool takeAfter = true;
  while (nextBefore < before.size() || nextAfter < after.size()) {
    if (nextAfter >= after.size())
      takeAfter = false;
    else if (nextBefore >= before.size())
      takeAfter = true;
    qsizetype newStart = start, newEnd = end;
    if (takeAfter)
      newEnd = qsizetype(NSMaxRange(after[nextAfter++]));
    else
      newStart = qsizetype(before[nextBefore++].location);
    takeAfter = !takeAfter;
    if (!EDStringAdditions_fits(tail.mid(newStart, newEnd - newStart), size, font)) break;
    start = newStart;
    end = newEnd;
  }
  if (end <= start) return {};
  return tail.mid(start, end - start);
}

QString substringWithMaximumWordCount(const QString &text, NSUInteger maximum) {
  const NSCharacterSet separators = NSCharacterSet::whitespaceAndNewlineCharacterSet();
  qsizetype cut = 0;
  NSUInteger count = 0;
  bool found = false;
  for (qsizetype i = 0; i < text.size() && count < maximum; ++i) {
    if (!separators.characterIsMember(text.at(i))) continue;
    if (found) ++count;
    found = true;
    cut = i + 1;
  }
  if (count < maximum && cut < text.size()) {
    ++count;
    cut = text.size();
  }
  return text.left(cut);
}

QString canonicalEnrollCode(const QString &code) {
  QString canonical;
  for (const QChar c : code)
    if (EDStringAdditions_isASCIIAlphanumeric(c)) canonical += c;
  return canonical;
}

bool isValidCanonicalCode(const QString &code) {
  if (code.size() < 9) return false;
  for (const QChar c : code)
    if (!EDStringAdditions_isASCIIAlphanumeric(c)) return false;
  return true;
}

QString personIDFromDSID(const QString &dsid) {
  static std::mutex lock;
  static QHash<QString, QString> known;
  std::lock_guard<std::mutex> hold(lock);
  auto it = known.constFind(dsid);
  if (it != known.constEnd()) return *it;
  const QString id = QV::hexString(SHA256Hash(dsid.toUtf8()));
  known.insert(dsid, id);
  return id;
}

} // namespace ED
