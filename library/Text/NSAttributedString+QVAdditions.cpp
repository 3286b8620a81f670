#include "Text/NSAttributedString+QVAdditions.h"

#include "Foundation/NSURL.h"

#include <QMultiHash>
#include <QStringEncoder>

#include <memory>
#include <mutex>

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

namespace {

struct RememberedMeasure {
  std::shared_ptr<const NSAttributedString> text; // a copy: the caller's text may change later
  CGSize box;
  QString kind;
  CGSize size;
};

// Beyond this many texts the memory is emptied and starts again.
constexpr qsizetype kRememberedMeasuresLimit = 8192;

std::mutex &rememberedMeasuresLock() {
  static std::mutex lock;
  return lock;
}

QMultiHash<QString, RememberedMeasure> &rememberedMeasures() {
  static QMultiHash<QString, RememberedMeasure> entries;
  return entries;
}

} // namespace

CGSize rememberedMeasureOfText(const NSAttributedString &text, CGSize box, const QString &kind,
                               const std::function<CGSize()> &measure) {
  {
    std::lock_guard hold(rememberedMeasuresLock());
    const auto &entries = rememberedMeasures();
    for (auto it = entries.find(text.string()); it != entries.cend() && it.key() == text.string(); ++it)
      if (it->box.width == box.width && it->box.height == box.height && it->kind == kind &&
          it->text->isEqualToAttributedString(text))
        return it->size;
  }
  // Measured outside the lock: measures may take long, and other threads measure meanwhile.
  const CGSize size = measure();
  std::lock_guard hold(rememberedMeasuresLock());
  auto &entries = rememberedMeasures();
  if (entries.size() >= kRememberedMeasuresLimit) entries.clear();
  entries.insert(text.string(), {std::make_shared<const NSAttributedString>(text), box, kind, size});
  return size;
}

} // namespace QV
