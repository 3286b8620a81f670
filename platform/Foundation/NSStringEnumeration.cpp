#include "NSString.h"

#include "NSStringUnicode.h"

#include <unicode/brkiter.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace NSStringUnicode;

namespace {

struct Piece {
  qsizetype start = 0;
  qsizetype end = 0;
  qsizetype enclosingEnd = 0;
};

bool isLineEnd(char16_t c, bool paragraphsOnly) {
  return c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2029 || (!paragraphsOnly && c == 0x2028);
}

// Lines or paragraphs: the terminator (CR LF counts as one) belongs to the enclosing range only.
std::vector<Piece> splitLines(QStringView text, bool paragraphs) {
  std::vector<Piece> pieces;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!isLineEnd(text[i].unicode(), paragraphs)) continue;
    qsizetype end = i + 1;
    if (text[i] == u'\r' && end < text.size() && text[end] == u'\n') ++end;
    pieces.push_back({start, i, end});
    start = end;
    i = end - 1;
  }
  if (start < text.size()) pieces.push_back({start, text.size(), text.size()});
  return pieces;
}

// An iterator of the kind for the locale, made once per thread: making one loads and compiles its
// rules, which costs far more than breaking a short text. The slot keeps the text it iterates.
struct BreakSlot {
  std::unique_ptr<icu::BreakIterator> iterator;
  icu::UnicodeString text;
};

BreakSlot *breakSlot(NSStringEnumerationOptions kind, const icu::Locale &locale) {
  thread_local std::map<std::pair<NSStringEnumerationOptions, std::string>, BreakSlot> iterators;
  BreakSlot &slot = iterators[{kind, std::string(locale.getName())}];
  if (!slot.iterator) {
    UErrorCode status = U_ZERO_ERROR;
    if (kind == NSStringEnumerationByWords)
      slot.iterator.reset(icu::BreakIterator::createWordInstance(locale, status));
    else if (kind == NSStringEnumerationBySentences)
      slot.iterator.reset(icu::BreakIterator::createSentenceInstance(locale, status));
    else
      slot.iterator.reset(icu::BreakIterator::createCharacterInstance(locale, status));
    if (U_FAILURE(status)) slot.iterator.reset();
  }
  return slot.iterator ? &slot : nullptr;
}

std::vector<Piece> breakPieces(QStringView text, NSStringEnumerationOptions kind, const icu::Locale &locale) {
  std::vector<Piece> pieces;
  BreakSlot *slot = breakSlot(kind, locale);
  if (!slot) return pieces;
  icu::BreakIterator *it = slot->iterator.get();
  icu::UnicodeString &s = slot->text;
  s.setTo(reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
  it->setText(s);
  int32_t start = it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    if (kind == NSStringEnumerationByWords) {
      // Spaces and punctuation are not words; they join the enclosing range of the word before.
      if (it->getRuleStatus() < UBRK_WORD_NONE_LIMIT) {
        if (!pieces.empty()) pieces.back().enclosingEnd = end;
        continue;
      }
      pieces.push_back({start, end, end});
    } else if (kind == NSStringEnumerationBySentences) {
      int32_t trimmed = end;
      while (trimmed > start && (QChar(s.charAt(trimmed - 1)).isSpace()))
        --trimmed;
      if (trimmed == start) {
        if (!pieces.empty()) pieces.back().enclosingEnd = end;
        continue;
      }
      pieces.push_back({start, trimmed, end});
    } else {
      pieces.push_back({start, end, end});
    }
  }
  return pieces;
}

} // namespace

namespace NSString {

void enumerateSubstringsInRange(const QString &text, NSRange range, NSStringEnumerationOptions options,
                                const NSStringEnumerationBlock &block) {
  const auto size = static_cast<NSUInteger>(text.size());
  const NSUInteger location = std::min(range.location, size);
  const NSUInteger length = std::min(range.length, size - location);
  const QStringView view = QStringView(text).mid(static_cast<qsizetype>(location), static_cast<qsizetype>(length));
  const auto kind = static_cast<NSStringEnumerationOptions>(options & 0xFF);
  const icu::Locale locale = (options & NSStringEnumerationLocalized) ? icuLocale({}) : icu::Locale::getRoot();

  std::vector<Piece> pieces;
  switch (kind) {
  case NSStringEnumerationByLines: pieces = splitLines(view, false); break;
  case NSStringEnumerationByParagraphs: pieces = splitLines(view, true); break;
  default: pieces = breakPieces(view, kind, locale); break;
  }
  const bool reverse = options & NSStringEnumerationReverse;
  const bool wantText = !(options & NSStringEnumerationSubstringNotRequired);
  bool stop = false;
  for (size_t n = 0; n < pieces.size() && !stop; ++n) {
    const Piece &p = pieces[reverse ? pieces.size() - 1 - n : n];
    const QString substring = wantText ? view.mid(p.start, p.end - p.start).toString() : QString();
    block(substring, NSMakeRange(location + p.start, p.end - p.start),
          NSMakeRange(location + p.start, p.enclosingEnd - p.start), &stop);
  }
}

void enumerateLinesUsingBlock(const QString &text, const std::function<void(const QString &line, bool *stop)> &block) {
  enumerateSubstringsInRange(text, NSMakeRange(0, static_cast<NSUInteger>(text.size())), NSStringEnumerationByLines,
                             [&](const QString &line, NSRange, NSRange, bool *stop) { block(line, stop); });
}

} // namespace NSString
