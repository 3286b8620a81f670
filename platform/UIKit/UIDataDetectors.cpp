#include "UIDataDetectors.h"

#include "Foundation/NSAttributedString.h"
#include "Foundation/NSLog.h"

#include <QRegularExpression>

#include <algorithm>
#include <mutex>

namespace {

// Punctuation that ends a sentence rather than the link before it.
qsizetype withoutTrailingPunctuation(const QString &text, qsizetype start, qsizetype end) {
  while (end > start && QStringLiteral(".,;:!?)]}'\"").contains(text.at(end - 1)))
    --end;
  return end;
}

// What a match needs: "://" or "www." (any case) for a web link, "@" for an address. One pass
// over the text, as every text a view shows is looked at and most hold neither.
struct LinkNeeds {
  bool web = false, mail = false;
};
LinkNeeds linkNeeds(QStringView text) {
  LinkNeeds needs;
  const char16_t *p = text.utf16();
  const qsizetype n = text.size();
  const auto lower = [](char16_t c) { return char16_t(c | 0x20); };
  for (qsizetype i = 0; i < n && !(needs.web && needs.mail); ++i) {
    const char16_t c = p[i];
    if (c == u'@')
      needs.mail = true;
    else if (c == u':')
      needs.web = needs.web || (i + 2 < n && p[i + 1] == u'/' && p[i + 2] == u'/');
    else if (lower(c) == u'w')
      needs.web = needs.web || (i + 3 < n && lower(p[i + 1]) == u'w' && lower(p[i + 2]) == u'w' && p[i + 3] == u'.');
  }
  return needs;
}

void links(const QString &text, std::vector<UIDataDetectorMatch> &out) {
  static const QRegularExpression web(QStringLiteral(R"((?<![\w@.])(?:https?://|www\.)[^\s<>"]+)"),
                                      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression mail(QStringLiteral(R"((?<![\w.+-])[\w.%+-]+@[\w-]+(?:\.[\w-]+)*\.[A-Za-z]{2,})"));
  // Most texts hold no link: looking for what one needs costs far less than running the expressions.
  const LinkNeeds needs = linkNeeds(text);
  if (!needs.web && !needs.mail) return;
  for (auto it = needs.web ? web.globalMatch(text) : QRegularExpressionMatchIterator(); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const qsizetype end = withoutTrailingPunctuation(text, m.capturedStart(), m.capturedEnd());
    QString link = text.mid(m.capturedStart(), end - m.capturedStart());
    if (link.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) link.prepend(QLatin1String("http://"));
    const NSURL url = NSURL::URLWithString(link);
    if (url.isNil()) continue;
    out.push_back({{NSUInteger(m.capturedStart()), NSUInteger(end - m.capturedStart())}, UIDataDetectorTypeLink, url});
  }
  for (auto it = needs.mail ? mail.globalMatch(text) : QRegularExpressionMatchIterator(); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const NSURL url = NSURL::URLWithString(QStringLiteral("mailto:") + m.captured());
    if (url.isNil()) continue;
    out.push_back({{NSUInteger(m.capturedStart()), NSUInteger(m.capturedLength())}, UIDataDetectorTypeLink, url});
  }
}

void phoneNumbers(const QString &text, std::vector<UIDataDetectorMatch> &out) {
  static const QRegularExpression phone(QStringLiteral(R"((?<![\w+])\+?\(?\d[\d ().-]{5,}\d(?![\w]))"));
  for (auto it = phone.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    QString digits;
    for (QChar c : m.captured())
      if (c.isDigit()) digits += c;
    // Seven digits make a local number; fewer is a count or a year.
    if (digits.size() < 7 || digits.size() > 15) continue;
    if (m.captured().startsWith(u'+')) digits.prepend(u'+');
    out.push_back({{NSUInteger(m.capturedStart()), NSUInteger(m.capturedLength())},
                   UIDataDetectorTypePhoneNumber,
                   NSURL::URLWithString(QStringLiteral("tel:") + digits)});
  }
}

} // namespace

std::vector<UIDataDetectorMatch> UIDataDetectorMatchesInString(const QString &text, NSUInteger types) {
  std::vector<UIDataDetectorMatch> found;
  if (types & UIDataDetectorTypeLink) links(text, found);
  if (types & UIDataDetectorTypePhoneNumber) phoneNumbers(text, found);
  if (types & (UIDataDetectorTypeAddress | UIDataDetectorTypeCalendarEvent)) {
    static std::once_flag once;
    std::call_once(once,
                   [] { NSLog(QStringLiteral("Data detectors: addresses and calendar events are not detected")); });
  }
  // Earlier first, the longer of two at one place; later ones overlapping a kept one go.
  std::sort(found.begin(), found.end(), [](const UIDataDetectorMatch &a, const UIDataDetectorMatch &b) {
    return a.range.location != b.range.location ? a.range.location < b.range.location : a.range.length > b.range.length;
  });
  std::vector<UIDataDetectorMatch> out;
  for (const UIDataDetectorMatch &m : found)
    if (out.empty() || m.range.location >= NSMaxRange(out.back().range)) out.push_back(m);
  return out;
}

NSAttributedStringPtr UIDataDetectorLinkedString(const NSAttributedString &text, NSUInteger types) {
  NSMutableAttributedStringPtr copy = text.mutableCopy();
  for (const UIDataDetectorMatch &m : UIDataDetectorMatchesInString(text.string(), types)) {
    bool linked = false;
    text.enumerateAttributeInRange(NSLinkAttributeName, m.range, 0, [&](const QVariant &v, NSRange, bool *stop) {
      linked = linked || v.isValid();
      *stop = linked;
    });
    if (!linked) copy->addAttribute(NSLinkAttributeName, QVariant::fromValue(m.url), m.range);
  }
  return copy;
}
