#include "Text/NSAttributedString+QVAdditions.h"

#include "Foundation/NSURL.h"

#include <QStringEncoder>

namespace QV {

namespace {

bool isLinkToHost(const QString &name, const QVariant &value) {
  if (name != NSLinkAttributeName || !value.canConvert<NSURL>()) return false;
  const NSURL url = value.value<NSURL>();
  return !url.isNil() && !url.host().isEmpty();
}

// The code point that starts at `i`, and how many units it takes.
char32_t codePointAt(const QString &text, qsizetype i, qsizetype *units) {
  const QChar c = text[i];
  if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
    *units = 2;
    return QChar::surrogateToUcs4(c, text[i + 1]);
  }
  *units = 1;
  return c.unicode();
}

// The code point that ends just before `end`, and how many units it takes.
char32_t codePointBefore(const QString &text, qsizetype end, qsizetype *units) {
  const QChar c = text[end - 1];
  if (c.isLowSurrogate() && end >= 2 && text[end - 2].isHighSurrogate()) {
    *units = 2;
    return QChar::surrogateToUcs4(text[end - 2], c);
  }
  *units = 1;
  return c.unicode();
}

} // namespace

NSAttributedStringPtr safeAttributedStringWithHTML(const QString &html, const std::optional<QVariantMap> &attributes) {
  if (html.isNull()) return nullptr;
  QStringEncoder encoder(QStringConverter::Utf16, QStringConverter::Flag::WriteBom);
  const QByteArray data = encoder.encode(html);
  NSErrorPtr ignored;
  const NSAttributedStringPtr imported = NSAttributedStringInitWithData(
      data, {{NSDocumentTypeDocumentAttribute, NSHTMLTextDocumentType}}, nullptr, &ignored);
  if (!imported) return nullptr;
  NSMutableAttributedStringPtr copy = imported->mutableCopy();
  // A snapshot: removing attributes merges and splits the runs.
  const std::vector<NSAttributedString::Run> runs = copy->runs();
  for (const auto &run : runs) {
    for (auto it = run.attributes.cbegin(); it != run.attributes.cend(); ++it) {
      if (!isLinkToHost(it.key(), it.value())) copy->removeAttribute(it.key(), {run.location, run.length});
    }
  }
  if (attributes) copy->setAttributes(*attributes, {0, copy->length()});
  return copy;
}

NSAttributedStringPtr attributedStringByTrimmingCharactersInCharacterSet(const NSAttributedString &text,
                                                                         const NSCharacterSet &set) {
  const QString &s = text.string();
  qsizetype start = 0, end = s.size(), units = 0;
  while (start < end && set.longCharacterIsMember(codePointAt(s, start, &units)))
    start += units;
  while (end > start && set.longCharacterIsMember(codePointBefore(s, end, &units)))
    end -= units;
  return text.attributedSubstringFromRange({NSUInteger(start), NSUInteger(end - start)});
}

} // namespace QV
