#include "UIWebViewMarkupBounds.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace UIWebViewMarkupBounds;

namespace {

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'-' || c == u':' || c == u'_'; }

// Element names as the bounds tell them apart; the ones not listed share no behaviour and are told
// apart by a number of their own.
enum Id : int {
  kP,
  kDiv,
  kTable,
  kTr,
  kTd,
  kTh,
  kTbody,
  kThead,
  kTfoot,
  kCaption,
  kColgroup,
  kLi,
  kUl,
  kOl,
  kDt,
  kDd,
  kDl,
  kOption,
  kStyle,
  kScript,
  kTitle,
  kTextarea,
  kXmp,
  kOtherVoid,
  kOtherClosingParagraph,
  kFirstOther
};

enum Kind : unsigned { kVoid = 1, kRawText = 2, kTablePart = 4, kClosesParagraph = 8 };

struct Element {
  int id;
  unsigned kinds;
};

const QHash<QString, Element> &knownElements() {
  static const QHash<QString, Element> known = [] {
    QHash<QString, Element> k;
    for (const char *name :
         {"area", "base", "br", "embed", "img", "input", "link", "meta", "param", "source", "track", "wbr"})
      k.insert(QLatin1String(name), {kOtherVoid, kVoid});
    k.insert(QStringLiteral("col"), {kOtherVoid, kVoid | kTablePart});
    k.insert(QStringLiteral("hr"), {kOtherVoid, kVoid | kClosesParagraph});
    for (const char *name :
         {"ul", "ol", "dl", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "pre", "center", "address", "form"})
      k.insert(QLatin1String(name), {kOtherClosingParagraph, kClosesParagraph});
    k.insert(QStringLiteral("ul"), {kUl, kClosesParagraph});
    k.insert(QStringLiteral("ol"), {kOl, kClosesParagraph});
    k.insert(QStringLiteral("dl"), {kDl, kClosesParagraph});
    k.insert(QStringLiteral("p"), {kP, kClosesParagraph});
    k.insert(QStringLiteral("div"), {kDiv, kClosesParagraph});
    k.insert(QStringLiteral("table"), {kTable, kClosesParagraph});
    const std::pair<const char *, int> parts[] = {
        {"tr", kTr},       {"td", kTd},       {"th", kTh},           {"tbody", kTbody},
        {"thead", kThead}, {"tfoot", kTfoot}, {"caption", kCaption}, {"colgroup", kColgroup}};
    for (const auto &[name, id] : parts)
      k.insert(QLatin1String(name), {id, kTablePart});
    const std::pair<const char *, int> plain[] = {{"li", kLi}, {"dt", kDt}, {"dd", kDd}, {"option", kOption}};
    for (const auto &[name, id] : plain)
      k.insert(QLatin1String(name), {id, 0});
    // Elements whose content is text up to their end tag: they hold no elements, so never nest.
    const std::pair<const char *, int> raw[] = {
        {"style", kStyle}, {"script", kScript}, {"title", kTitle}, {"textarea", kTextarea}, {"xmp", kXmp}};
    for (const auto &[name, id] : raw)
      k.insert(QLatin1String(name), {id, kRawText});
    return k;
  }();
  return known;
}

// The largest length kept in a unit; unknown units are left alone (negative).
double maximumIn(const QString &unit) {
  const QString u = unit.toLower();
  if (u.isEmpty() || u == u"px") return kMaximumLength;
  if (u == u"pt") return kMaximumLength * 0.75;
  if (u == u"pc") return kMaximumLength / 16;
  if (u == u"in") return kMaximumLength / 96;
  if (u == u"cm") return kMaximumLength / 96 * 2.54;
  if (u == u"mm") return kMaximumLength / 96 * 25.4;
  if (u == u"em" || u == u"ex" || u == u"rem" || u == u"ch") return kMaximumLength / 16;
  if (u == u"%" || u == u"vw" || u == u"vh") return 1000;
  return -1;
}

QString clampedNumber(const QString &number, const QString &unit) {
  const double limit = maximumIn(unit);
  if (limit < 0 || number.toDouble() <= limit) return number;
  return QString::number(limit, 'g', 6);
}

// Lengths in CSS declarations, clamped in place.
QString clampedDeclarations(const QString &css) {
  // Not inside names or colours (#100000): a number starts after none of those characters.
  static const QRegularExpression number(
      QStringLiteral(R"((?<![#\w.])((?:\d+(?:\.\d+)?|\.\d+)(?:[eE][+-]?\d+)?)([a-zA-Z%]*))"));
  QString out;
  qsizetype from = 0;
  for (auto it = number.globalMatch(css); it.hasNext();) {
    const auto m = it.next();
    out += QStringView(css).mid(from, m.capturedStart() - from);
    out += clampedNumber(m.captured(1), m.captured(2)) + m.captured(2);
    from = m.capturedEnd();
  }
  if (from == 0) return css;
  out += QStringView(css).mid(from);
  return out;
}

// A style sheet's declarations (what lies between braces) clamped; selectors kept as they are.
QString clampedStyleSheet(const QString &css) {
  QString out;
  qsizetype at = 0;
  while (at < css.size()) {
    const qsizetype open = css.indexOf(u'{', at);
    if (open < 0) break;
    qsizetype close = css.indexOf(u'}', open + 1);
    if (close < 0) close = css.size();
    out += QStringView(css).mid(at, open + 1 - at);
    out += clampedDeclarations(css.mid(open + 1, close - open - 1));
    at = close;
  }
  out += QStringView(css).mid(at);
  return out;
}

// An attribute's length: digits, perhaps with a fraction and a unit or "%".
QString clampedAttributeLength(const QString &value) {
  static const QRegularExpression length(QStringLiteral(R"(^\s*(\d+(?:\.\d*)?(?:[eE][+-]?\d+)?)\s*(px|%)?)"),
                                         QRegularExpression::CaseInsensitiveOption);
  const auto m = length.match(value);
  if (!m.hasMatch()) return value;
  const QString clamped = clampedNumber(m.captured(1), m.captured(2));
  if (clamped == m.captured(1)) return value;
  return clamped + m.captured(2) + value.mid(m.capturedEnd());
}

bool isLengthAttribute(const QString &name) {
  for (const char *length : {"width", "height", "cellpadding", "cellspacing", "border", "hspace", "vspace"})
    if (name == QLatin1String(length)) return true;
  return false;
}

class Bounder {
public:
  explicit Bounder(const QString &html) : m_in(html) { m_out.reserve(html.size()); }

  QString run() {
    const qsizetype n = m_in.size();
    qsizetype at = 0;
    while (at < n) {
      const qsizetype lt = m_in.indexOf(u'<', at);
      if (lt < 0) {
        m_out += QStringView(m_in).mid(at);
        break;
      }
      m_out += QStringView(m_in).mid(at, lt - at);
      at = markup(lt);
    }
    return m_out;
  }

private:
  // Reads the markup at `lt` (a '<'), writes what is kept of it; where the text goes on.
  qsizetype markup(qsizetype lt) {
    const qsizetype n = m_in.size();
    const QChar next = lt + 1 < n ? m_in.at(lt + 1) : QChar();
    if (QStringView(m_in).mid(lt, 4) == u"<!--") {
      const qsizetype end = m_in.indexOf(QLatin1String("-->"), lt + 4);
      return copyThrough(lt, end < 0 ? n : end + 3);
    }
    if (next == u'!' || next == u'?') {
      const qsizetype end = m_in.indexOf(u'>', lt + 2);
      return copyThrough(lt, end < 0 ? n : end + 1);
    }
    if (next == u'/' && lt + 2 < n && m_in.at(lt + 2).isLetter()) {
      const Element element = elementNamed(lt + 2);
      const qsizetype end = m_in.indexOf(u'>', lt + 2 + m_name.size());
      const qsizetype after = end < 0 ? n : end + 1;
      if (endTag(element.id)) m_out += QStringView(m_in).mid(lt, after - lt);
      return after;
    }
    if (!next.isLetter()) {
      m_out += u'<';
      return lt + 1;
    }
    return startTag(lt);
  }

  qsizetype copyThrough(qsizetype from, qsizetype to) {
    m_out += QStringView(m_in).mid(from, to - from);
    return to;
  }

  // The element whose name starts at `at`, its lower-case name left in m_name.
  Element elementNamed(qsizetype at) {
    m_name.resize(0);
    for (; at < m_in.size() && isNameChar(m_in.at(at)); ++at)
      m_name += m_in.at(at).toLower();
    const auto known = knownElements().constFind(m_name);
    if (known != knownElements().cend()) return *known;
    auto other = m_others.constFind(m_name);
    if (other == m_others.cend()) other = m_others.insert(m_name, kFirstOther + int(m_others.size()));
    return {*other, 0};
  }

  qsizetype startTag(qsizetype lt) {
    const qsizetype n = m_in.size();
    const Element element = elementNamed(lt + 1);
    qsizetype at = lt + 1 + m_name.size();
    // The attributes, each perhaps with a value, quoted or not, up to the '>'; the lengths among
    // them replaced where clamped.
    struct Replacement {
      qsizetype from, to;
      QString text;
    };
    std::vector<Replacement> replacements;
    while (at < n && m_in.at(at) != u'>') {
      if (!isNameChar(m_in.at(at))) {
        ++at;
        continue;
      }
      const qsizetype nameStart = at;
      while (at < n && isNameChar(m_in.at(at)))
        ++at;
      qsizetype eq = at;
      while (eq < n && m_in.at(eq).isSpace())
        ++eq;
      if (eq >= n || m_in.at(eq) != u'=') continue;
      const QString attribute = m_in.mid(nameStart, at - nameStart).toLower();
      qsizetype valueStart = eq + 1;
      while (valueStart < n && m_in.at(valueStart).isSpace())
        ++valueStart;
      qsizetype valueEnd;
      bool quoted = false;
      if (valueStart < n && (m_in.at(valueStart) == u'"' || m_in.at(valueStart) == u'\'')) {
        const qsizetype close = m_in.indexOf(m_in.at(valueStart), valueStart + 1);
        valueEnd = close < 0 ? n : close;
        ++valueStart;
        quoted = true;
      } else {
        valueEnd = valueStart;
        while (valueEnd < n && !m_in.at(valueEnd).isSpace() && m_in.at(valueEnd) != u'>')
          ++valueEnd;
      }
      at = valueEnd + (quoted && valueEnd < n ? 1 : 0);
      const bool length = isLengthAttribute(attribute);
      if (!length && attribute != u"style") continue;
      const QString value = m_in.mid(valueStart, valueEnd - valueStart);
      QString kept = length ? clampedAttributeLength(value) : clampedDeclarations(value);
      if (kept != value) replacements.push_back({valueStart, valueEnd, std::move(kept)});
    }
    const qsizetype after = at < n ? at + 1 : n;
    const bool keep = open(element);
    if (keep) {
      qsizetype from = lt;
      for (const Replacement &r : replacements) {
        m_out += QStringView(m_in).mid(from, r.from - from);
        m_out += r.text;
        from = r.to;
      }
      m_out += QStringView(m_in).mid(from, after - from);
    } else {
      m_out += u' ';
    }
    if (!(element.kinds & kRawText)) return after;
    // The text up to the end tag, kept as it is (a style sheet's lengths clamped); the end tag
    // too, so that nothing of it is read as markup.
    const qsizetype end = m_in.indexOf(QLatin1String("</") + m_name, after, Qt::CaseInsensitive);
    const qsizetype close = end < 0 ? n : m_in.indexOf(u'>', end);
    const qsizetype textEnd = end < 0 ? n : end;
    const qsizetype tagEnd = close < 0 ? n : close + 1;
    const QString text = m_in.mid(after, textEnd - after);
    if (keep) {
      m_out += element.id == kStyle ? clampedStyleSheet(text) : text;
      m_out += QStringView(m_in).mid(textEnd, tagEnd - textEnd);
    } else if (element.id == kTitle || element.id == kTextarea || element.id == kXmp) {
      m_out += text;
    }
    return tagEnd;
  }

  // Whether a start tag is kept; it is then open until its end.
  bool open(const Element &element) {
    if (element.kinds & kRawText) return m_dropped == 0;
    if (m_dropped == 0) closeImplied(element);
    const bool keep = m_dropped == 0 && m_open.size() < size_t(kMaximumDepth) &&
                      (element.id != kTable || m_tables < kMaximumTableDepth) &&
                      !(droppedOpen(kTable) > 0 && (element.kinds & kTablePart));
    if (element.kinds & kVoid) return keep;
    if (!keep) {
      if (droppedOpen(element.id)++ == 0) m_droppedIds.push_back(element.id);
      ++m_dropped;
      return false;
    }
    m_open.push_back(element.id);
    ++count(m_openCount, element.id);
    if (element.id == kTable) ++m_tables;
    return true;
  }

  // Whether an end tag is kept: not when it ends an element whose start was left out.
  bool endTag(int id) {
    if (droppedOpen(id) > 0) {
      --droppedOpen(id);
      --m_dropped;
      return false;
    }
    if (count(m_openCount, id) > 0) popThrough(id);
    return true;
  }

  // The elements a start tag ends, as the HTML parser ends them.
  void closeImplied(const Element &element) {
    switch (element.id) {
    case kTd:
    case kTh: closeWithin({kTd, kTh}, {kTable}); break;
    case kTr: closeWithin({kTr}, {kTable}); break;
    case kThead:
    case kTbody:
    case kTfoot: closeWithin({kThead, kTbody, kTfoot}, {kTable}); break;
    case kLi: closeWithin({kLi}, {kUl, kOl}); break;
    case kDt:
    case kDd: closeWithin({kDt, kDd}, {kDl}); break;
    case kOption:
      if (!m_open.empty() && m_open.back() == kOption) popThrough(kOption);
      break;
    default: break;
    }
    if ((element.kinds & kClosesParagraph) && !m_open.empty() && m_open.back() == kP) popThrough(kP);
  }

  // Ends the innermost open one of `ids` unless one of `bounds` is inside it.
  void closeWithin(std::initializer_list<int> ids, std::initializer_list<int> bounds) {
    for (auto it = m_open.rbegin(); it != m_open.rend(); ++it) {
      if (std::find(bounds.begin(), bounds.end(), *it) != bounds.end()) return;
      if (std::find(ids.begin(), ids.end(), *it) != ids.end()) {
        popThrough(*it);
        return;
      }
    }
  }

  void popThrough(int id) {
    while (!m_open.empty()) {
      const int top = m_open.back();
      m_open.pop_back();
      --count(m_openCount, top);
      if (top == kTable) --m_tables;
      if (top == id) break;
    }
    // Whatever was left out inside the ended elements ends with them.
    for (const int dropped : m_droppedIds)
      droppedOpen(dropped) = 0;
    m_droppedIds.clear();
    m_dropped = 0;
  }

  static int &count(std::vector<int> &counts, int id) {
    if (size_t(id) >= counts.size()) counts.resize(size_t(id) + 1);
    return counts[size_t(id)];
  }
  int &droppedOpen(int id) { return count(m_droppedOpen, id); }

  const QString &m_in;
  QString m_out;
  QString m_name;                 // of the tag being read
  QHash<QString, int> m_others;   // ids of the names no behaviour is known for
  std::vector<int> m_open;        // at most kMaximumDepth
  std::vector<int> m_openCount;   // by id
  std::vector<int> m_droppedOpen; // by id: left out and not yet ended
  std::vector<int> m_droppedIds;  // those with a count
  int m_dropped = 0;
  int m_tables = 0;
};

} // namespace

QString UIWebViewBoundedMarkup(const QString &html) { return Bounder(html).run(); }
