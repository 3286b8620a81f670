#include "Utilities/QVHTMLStripper.h"

namespace {

bool isSpaceOrTab(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

QString trimmedOfSpacesAndTabs(QStringView text) {
  qsizetype start = 0, end = text.size();
  while (start < end && isSpaceOrTab(text[start]))
    ++start;
  while (end > start && isSpaceOrTab(text[end - 1]))
    --end;
  return text.mid(start, end - start).toString();
}

const QString kLineBreak = QStringLiteral("\n");

} // namespace

QString QVHTMLStripper::stripHTMLString(const QString &html) {
  if (html.isNull()) return {};
  QString out;
  const qsizetype n = html.size();
  qsizetype pos = 0;
  while (pos < n) {
    qsizetype lt = html.indexOf(QLatin1Char('<'), pos);
    if (lt < 0) lt = n;
    out += trimmedOfSpacesAndTabs(QStringView(html).mid(pos, lt - pos));
    pos = lt;
    if (pos >= n) break;
    ++pos; // over "<"
    qsizetype gt = html.indexOf(QLatin1Char('>'), pos);
    if (gt < 0) gt = n;
    const QStringView tag = QStringView(html).mid(pos, gt - pos);
    pos = gt;
    if (!tag.isEmpty()) {
      QStringView name;
      bool isStart = false;
      if (tag.front() == QLatin1Char('/')) {
        name = tag.mid(1);
      } else if (tag.back() == QLatin1Char('/')) {
        qsizetype cut = 0;
        while (cut < tag.size() && tag[cut] != QLatin1Char(' ') && tag[cut] != QLatin1Char('/'))
          ++cut;
        name = tag.left(cut);
      } else {
        const qsizetype space = tag.indexOf(QLatin1Char(' '));
        name = space < 0 ? tag : tag.left(space);
        isStart = true;
      }
      const auto replacement = replacementStringForTag(trimmedOfSpacesAndTabs(name), isStart);
      if (replacement && !(!out.isEmpty() && out.endsWith(QLatin1Char('\n')))) out += *replacement;
    }
    if (pos < n) ++pos; // over ">"
  }
  out.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
  out.replace(QLatin1String("&lt;"), QLatin1String("<"));
  out.replace(QLatin1String("&gt;"), QLatin1String(">"));
  out.replace(QLatin1String("&amp;"), QLatin1String("&"));
  return out.trimmed();
}

QString QVHTMLStripper::htmlBody(const QString &html) const {
  if (html.isNull()) return {};
  static const QString open = QStringLiteral("<body>");
  static const QString close = QStringLiteral("</body>");
  QString result;
  bool found = false;
  const qsizetype n = html.size();
  qsizetype pos = 0;
  auto skipWhitespace = [&] {
    while (pos < n && html[pos].isSpace())
      ++pos;
  };
  while (pos < n) {
    skipWhitespace();
    const qsizetype start = html.indexOf(open, pos);
    pos = start < 0 ? n : start + open.size();
    skipWhitespace();
    if (pos >= n) break;
    qsizetype end = html.indexOf(close, pos);
    if (end < 0) end = n;
    if (end > pos) {
      result += QStringView(html).mid(pos, end - pos);
      found = true;
    }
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
