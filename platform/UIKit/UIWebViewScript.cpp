#include "UIWebViewScript.h"

namespace {

int hexValue(QChar c) {
  if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
  if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
  return -1;
}

// `count` hex digits at `i`, or -1.
long long hexRun(QStringView text, qsizetype i, qsizetype count) {
  if (i + count > text.size()) return -1;
  long long value = 0;
  for (qsizetype k = 0; k < count; ++k) {
    const int d = hexValue(text[i + k]);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

void appendCodePoint(QString &out, char32_t cp) { out.append(QString::fromUcs4(&cp, 1)); }

bool isLineTerminator(QChar c) { return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029'; }

} // namespace

std::optional<QString> UIWebViewParseStringLiteral(QStringView text) {
  text = text.trimmed();
  if (text.size() < 2) return std::nullopt;
  const QChar quote = text[0];
  if (quote != u'\'' && quote != u'"') return std::nullopt;
  QString out;
  qsizetype i = 1;
  for (;;) {
    if (i >= text.size()) return std::nullopt; // unterminated
    const QChar c = text[i];
    if (c == quote) break;
    if (isLineTerminator(c)) return std::nullopt;
    if (c != u'\\') {
      out.append(c);
      ++i;
      continue;
    }
    if (++i >= text.size()) return std::nullopt;
    const QChar e = text[i++];
    switch (e.unicode()) {
    case u'n': out.append(u'\n'); break;
    case u't': out.append(u'\t'); break;
    case u'r': out.append(u'\r'); break;
    case u'b': out.append(u'\b'); break;
    case u'f': out.append(u'\f'); break;
    case u'v': out.append(u'\v'); break;
    case u'0':
      if (i < text.size() && text[i].isDigit()) return std::nullopt; // legacy octal
      out.append(QChar(0));
      break;
    case u'x': {
      const long long v = hexRun(text, i, 2);
      if (v < 0) return std::nullopt;
      out.append(QChar(char16_t(v)));
      i += 2;
      break;
    }
    case u'u': {
      if (i < text.size() && text[i] == u'{') {
        const qsizetype close = text.indexOf(u'}', i);
        if (close < 0 || close == i + 1 || close - i - 1 > 6) return std::nullopt;
        const long long v = hexRun(text, i + 1, close - i - 1);
        if (v < 0 || v > 0x10FFFF) return std::nullopt;
        appendCodePoint(out, char32_t(v));
        i = close + 1;
      } else {
        const long long v = hexRun(text, i, 4);
        if (v < 0) return std::nullopt;
        out.append(QChar(char16_t(v)));
        i += 4;
      }
      break;
    }
    case u'\r':
      if (i < text.size() && text[i] == u'\n') ++i;
      break; // line continuation
    case u'\n':
    case u'\u2028':
    case u'\u2029': break;
    default:
      if (e.isDigit()) return std::nullopt;
      out.append(e);
    }
  }
  if (i + 1 != text.size()) return std::nullopt; // something after the literal
  return out;
}

UIWebViewScriptCall UIWebViewParseScript(const QString &script) {
  QStringView s = QStringView(script).trimmed();
  while (s.endsWith(u';'))
    s = s.chopped(1).trimmed();
  if (s == u"document.title") return {UIWebViewScriptCall::DocumentTitle, {}};
  const auto call = [&](QStringView name) -> std::optional<QStringView> {
    if (!s.startsWith(name)) return std::nullopt;
    QStringView rest = s.mid(name.size()).trimmed();
    if (!rest.startsWith(u'(') || !rest.endsWith(u')')) return std::nullopt;
    return rest.mid(1, rest.size() - 2);
  };
  if (auto args = call(u"uiWebview_RemoveAllHighlights"); args && args->trimmed().isEmpty())
    return {UIWebViewScriptCall::RemoveAllHighlights, {}};
  if (auto args = call(u"uiWebview_HighlightAllOccurencesOfString")) {
    if (auto literal = UIWebViewParseStringLiteral(*args)) return {UIWebViewScriptCall::HighlightAll, *literal};
  }
  return {};
}
