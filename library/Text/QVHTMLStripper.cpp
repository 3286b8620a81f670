#include "Text/QVHTMLStripper.h"

#include <libxml/HTMLparser.h>

#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <iterator>
#include <string_view>
#include <utility>

namespace {

const QString kLineBreak = QStringLiteral("\n");

// Position of the next tag `<name` or `</name` (any letter case) from `from`, the name ending
// there; -1 when there is none.
qsizetype indexOfTag(const QString &html, const QString &name, bool end, qsizetype from) {
  const QString open = (end ? QStringLiteral("</") : QStringLiteral("<")) + name;
  for (qsizetype at = html.indexOf(open, from, Qt::CaseInsensitive); at >= 0;
       at = html.indexOf(open, at + 1, Qt::CaseInsensitive)) {
    const qsizetype after = at + open.size();
    if (after >= html.size()) return at;
    const QChar c = html[after];
    if (c.isSpace() || c == QLatin1Char('>') || c == QLatin1Char('/')) return at;
  }
  return -1;
}

void appendCodePoint(QString &out, char32_t value) {
  // What HTML makes of references to nothing, to surrogates or past the last code point.
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
  if (QChar::requiresSurrogates(value)) {
    out += QChar(QChar::highSurrogate(value));
    out += QChar(QChar::lowSurrogate(value));
  } else {
    out += QChar(char16_t(value));
  }
}

// The reference "&...;" starting at `amp`: the index past it, with its character in `value`, or
// `amp` when it is none (a lone "&", an unknown name).
qsizetype readReference(QStringView text, qsizetype amp, char32_t *value) {
  // A reference's body starts with "#" or an ASCII letter or digit: a "&" before a space, the
  // common case in prose, needs no search for the ";".
  if (amp + 1 >= text.size()) return amp;
  if (const char16_t first = text[amp + 1].unicode();
      first != u'#' && !(first < 128 && QChar(first).isLetterOrNumber()))
    return amp;
  // Looked for only as far as a reference can reach: a lone "&" must not cost a search to the end.
  const qsizetype within = text.mid(amp + 1, 32).indexOf(QLatin1Char(';'));
  if (within < 0) return amp;
  const qsizetype semicolon = amp + 1 + within;
  const QStringView body = text.mid(amp + 1, semicolon - amp - 1);
  if (body.size() >= 2 && body[0] == QLatin1Char('#')) {
    const bool hex = body[1] == QLatin1Char('x') || body[1] == QLatin1Char('X');
    const QStringView digits = body.mid(hex ? 2 : 1);
    if (digits.isEmpty()) return amp;
    char32_t number = 0;
    for (QChar c : digits) {
      const char16_t u = c.unicode();
      int digit = -1;
      if (u >= u'0' && u <= u'9')
        digit = u - u'0';
      else if (hex && (u | 0x20) >= u'a' && (u | 0x20) <= u'f')
        digit = (u | 0x20) - u'a' + 10;
      if (digit < 0) return amp;
      // Past the last code point the value only has to stay out of range.
      number = std::min<char32_t>(number * (hex ? 16 : 10) + char32_t(digit), 0x110000);
    }
    *value = number;
    return semicolon + 1;
  }
  // The HTML reader's own table of names, so both strippers read the same references.
  if (body.isEmpty() ||
      !std::all_of(body.begin(), body.end(), [](QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); }))
    return amp;
  const QByteArray name = body.toLatin1();
  // A non-breaking space becomes a plain space in the plain text.
  if (name == "nbsp") {
    *value = U' ';
    return semicolon + 1;
  }
  const htmlEntityDesc *entity = htmlEntityLookup(reinterpret_cast<const xmlChar *>(name.constData()));
  if (!entity) return amp;
  *value = entity->value;
  return semicolon + 1;
}

// Whether the "&" at `amp` may start a reference (its body starts with "#" or an ASCII letter or
// digit): any other "&", as the one before a space in prose, stays in the text as it stands.
bool mayStartReference(const char16_t *amp, const char16_t *end) {
  if (end - amp < 2) return false;
  const char16_t first = amp[1];
  return first == u'#' || (first < 128 && QChar(first).isLetterOrNumber());
}

// Where the next character from `from` that needs a look stands: a tag's "<", a tab, a line break,
// a "&" that may start a reference, or a space after a space or at `run`, the start of the plain
// run (`run` <= `from`); `end` when there is none. Plain words and their single spaces, nearly all
// of a text, are passed over sixteen characters at a time.
const char16_t *nextSpecial(const char16_t *from, const char16_t *end, const char16_t *run) {
  if (from == end) return end;
  if (const char16_t c = *from; c == u'\t' || c == u'\n' || c == u'<' || (c == u'&' && mayStartReference(from, end)) ||
                                (c == u' ' && (from == run || from[-1] == u' ')))
    return from;
  const char16_t *p = from + 1;
#ifdef __SSE2__
  // Characters past Latin-1 saturate to 0 or 255 when packed to bytes, which none of the
  // characters looked for is.
  const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), newline = _mm_set1_epi8('\n'),
                amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<');
  for (; end - p >= 16; p += 16) {
    const __m128i here = _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8)));
    const __m128i before = _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p - 1)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 7)));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(here, space), _mm_cmpeq_epi8(before, space)),
                     _mm_or_si128(_mm_cmpeq_epi8(here, tab), _mm_cmpeq_epi8(here, lt))),
        _mm_or_si128(_mm_cmpeq_epi8(here, newline), _mm_cmpeq_epi8(here, amp)));
    // A "&" that starts no reference is passed over where it stands.
    for (unsigned mask = unsigned(_mm_movemask_epi8(hit)); mask; mask &= mask - 1) {
      const char16_t *const at = p + qCountTrailingZeroBits(mask);
      if (*at != u'&' || mayStartReference(at, end)) return at;
    }
  }
#endif
  for (; p < end; ++p) {
    const char16_t c = *p;
    if (c == u'\t' || c == u'\n' || c == u'<' || (c == u'&' && mayStartReference(p, end)) ||
        (c == u' ' && p[-1] == u' '))
      return p;
  }
  return end;
}

// Text up to the next tag (or the end), read in the same pass that finds the tag: character
// references decoded once; runs of spaces and tabs become one space, none at the start of a line
// or before a break, so the words on the two sides of an inline tag keep their space and
// indentation goes. Answers where it stopped.
qsizetype appendText(QString &out, QStringView text) {
  // Plain characters go in runs, appended before anything that looks at what came before.
  const char16_t *const begin = text.utf16(), *const end = begin + text.size();
  const char16_t *run = begin;
  const char16_t *p = nextSpecial(run, end, run);
  for (; p < end; p = nextSpecial(p + 1, end, run)) {
    const char16_t c = *p;
    if (c == u'<') break;
    if (c == u'&') {
      char32_t value = 0;
      // A reference's body holds no "<": one cannot reach into the tag after it.
      const qsizetype at = p - begin, next = readReference(text, at, &value);
      // A lone "&" stays in the run as it stands.
      if (next == at) continue;
      out += QStringView(run, p);
      appendCodePoint(out, value);
      p = begin + next - 1;
      run = begin + next;
      continue;
    }
    out += QStringView(run, p);
    run = p + 1;
    if (c == u'\n') {
      if (out.endsWith(QLatin1Char(' '))) out.chop(1);
      out += QLatin1Char('\n');
    } else if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n')) && !out.endsWith(QLatin1Char(' '))) {
      out += QLatin1Char(' ');
    }
  }
  out += QStringView(run, p);
  return p - begin;
}

} // namespace

namespace {

// Sorted, for a binary search: this runs for every tag of every text.
constexpr std::string_view kBlockElements[] = {
    "address", "article", "aside",    "blockquote", "br",     "caption", "center", "dd",    "details", "dialog", "div",
    "dl",      "dt",      "fieldset", "figcaption", "figure", "footer",  "form",   "h1",    "h2",      "h3",     "h4",
    "h5",      "h6",      "header",   "hr",         "legend", "li",      "main",   "nav",   "ol",      "p",      "pre",
    "section", "summary", "table",    "tbody",      "td",     "tfoot",   "th",     "thead", "tr",      "ul",
};

template <typename Name> bool isBlock(Name name) {
  constexpr qsizetype kLongest = 10;
  if (name.isEmpty() || name.size() > kLongest) return false;
  char lower[kLongest];
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = QChar(name[i]).unicode();
    if (c >= 128) return false;
    lower[i] = char(c >= u'A' && c <= u'Z' ? c + 32 : c);
  }
  return std::binary_search(std::begin(kBlockElements), std::end(kBlockElements),
                            std::string_view(lower, size_t(name.size())));
}

} // namespace

bool QVHTMLStripper::isBlockElement(QStringView name) { return isBlock(name); }

bool QVHTMLStripper::isBlockElement(QLatin1String name) { return isBlock(name); }

QString QVHTMLStripper::stripHTMLString(const QString &html) {
  if (html.isNull()) return {};
  QString out;
  out.reserve(html.size());
  const qsizetype n = html.size();
  qsizetype pos = 0;
  while (pos < n) {
    pos += appendText(out, QStringView(html).mid(pos));
    if (pos >= n) break;
    // A comment goes whole, whatever it holds.
    if (QStringView(html).mid(pos, 4) == QLatin1String("<!--")) {
      const qsizetype end = html.indexOf(QLatin1String("-->"), pos + 4);
      pos = end < 0 ? n : end + 3;
      continue;
    }
    ++pos; // over "<"
    qsizetype gt = html.indexOf(QLatin1Char('>'), pos);
    if (gt < 0) gt = n;
    const QStringView tag = QStringView(html).mid(pos, gt - pos);
    pos = gt;
    if (pos < n) ++pos; // over ">"
    if (tag.isEmpty()) continue;
    QStringView name;
    bool isStart = true, isEnd = false;
    if (tag.front() == QLatin1Char('/')) {
      name = tag.mid(1);
      isStart = false;
      isEnd = true;
    } else {
      qsizetype cut = 0;
      while (cut < tag.size() && !tag[cut].isSpace() && tag[cut] != QLatin1Char('/'))
        ++cut;
      name = tag.left(cut);
      isEnd = tag.back() == QLatin1Char('/'); // self-closing: a start and its end
    }
    const QString lower = name.trimmed().toString().toLower();
    // Scripts and style sheets are no text.
    if (isStart && !isEnd && (lower == QLatin1String("script") || lower == QLatin1String("style"))) {
      const qsizetype close = indexOfTag(html, lower, true, pos);
      const qsizetype closeEnd = close < 0 ? -1 : html.indexOf(QLatin1Char('>'), close);
      pos = closeEnd < 0 ? n : closeEnd + 1;
      continue;
    }
    auto contribute = [&](bool start) {
      std::optional<QString> replacement = replacementStringForTag(lower, start);
      // Every block boundary separates words; inline tags add nothing.
      if (!replacement && isBlockElement(lower)) replacement = kLineBreak;
      if (!replacement) return;
      if (*replacement == kLineBreak && out.endsWith(QLatin1Char(' '))) out.chop(1);
      // None at the start either: the text is trimmed, and a leading break would be moved out.
      if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n'))) out += *replacement;
    };
    if (isStart) contribute(true);
    if (isEnd) contribute(false);
  }
  return std::move(out).trimmed();
}

QString QVHTMLStripper::htmlBody(const QString &html) const {
  if (html.isNull()) return {};
  QString result;
  bool found = false;
  const qsizetype n = html.size();
  qsizetype pos = 0;
  while (pos < n) {
    const qsizetype start = indexOfTag(html, QStringLiteral("body"), false, pos);
    if (start < 0) break;
    const qsizetype open = html.indexOf(QLatin1Char('>'), start);
    if (open < 0) break;
    pos = open + 1;
    while (pos < n && html[pos].isSpace())
      ++pos;
    qsizetype end = indexOfTag(html, QStringLiteral("body"), true, pos);
    if (end < 0) end = n;
    result += QStringView(html).mid(pos, end - pos);
    found = true;
    pos = end;
  }
  return found ? result : html;
}

std::optional<QString> QVHTMLStripper::replacementStringForTag(const QString &tag, bool isStartTag) {
  if (isStartTag) {
    if (m_convertListItems) {
      if (tag == QLatin1String("ul")) {
        m_enclosingListTags.append(tag);
      } else if (tag == QLatin1String("ol")) {
        m_orderedListItemCount = 0;
        m_enclosingListTags.append(tag);
      } else if (tag == QLatin1String("li") && !m_enclosingListTags.isEmpty() &&
                 m_enclosingListTags.last() == QLatin1String("ol")) {
        ++m_orderedListItemCount;
      }
    }
    if (tag == QLatin1String("li") || tag == QLatin1String("p") || tag == QLatin1String("br")) return kLineBreak;
  } else if (m_convertListItems && (tag == QLatin1String("ul") || tag == QLatin1String("ol")) &&
             !m_enclosingListTags.isEmpty() && m_enclosingListTags.last() == tag) {
    m_enclosingListTags.removeLast();
    return kLineBreak;
  }
  if (tag == QLatin1String("div")) return kLineBreak;
  return std::nullopt;
}

QString QVHTMLStripper::extractPlainTextBody(const QString &html) {
  if (html.isNull()) return {};
  QVHTMLStripper stripper;
  stripper.setConvertListItems(true);
  return stripper.stripHTMLString(stripper.htmlBody(html));
}
