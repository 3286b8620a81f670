#include "EDHighlightWebView.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSLog.h"

#include <mutex>

QString EDHighlightWebView::javaScriptStringLiteral(const QString &text) {
  QString literal;
  literal.reserve(text.size() + 2);
  literal.append(u'"');
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    switch (c.unicode()) {
    case u'"': literal.append(u"\\\""); break;
    case u'\'': literal.append(u"\\'"); break;
    case u'\\': literal.append(u"\\\\"); break;
    case u'\n': literal.append(u"\\n"); break;
    case u'\r': literal.append(u"\\r"); break;
    case u'\t': literal.append(u"\\t"); break;
    // "</script>" inside an inline script would end it.
    case u'/':
      literal.append(i > 0 && text[i - 1] == u'<' ? QStringLiteral("\\/") : QStringLiteral("/"));
      break;
    default:
      if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() == 0x2028 || c.unicode() == 0x2029)
        literal.append(QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0')));
      else
        literal.append(c);
    }
  }
  literal.append(u'"');
  return literal;
}

void EDHighlightWebView::setHighlightString(const QString &highlightString) {
  m_highlightString = highlightString;
  if (highlightString.isNull()) {
    stringByEvaluatingJavaScriptFromString(QStringLiteral("uiWebview_RemoveAllHighlights()"));
    return;
  }
  const QString path = NSBundle::mainBundle()->pathForResource(QStringLiteral("SearchUIWebView"), QStringLiteral("js"));
  const std::optional<QByteArray> script = path.isEmpty() ? std::nullopt : NSData::dataWithContentsOfFile(path);
  if (script) {
    stringByEvaluatingJavaScriptFromString(QString::fromUtf8(*script));
  } else {
    static std::once_flag once;
    std::call_once(once, [] { NSLog(QStringLiteral("highlight web view: the search script resource is missing")); });
  }
  stringByEvaluatingJavaScriptFromString(QStringLiteral("uiWebview_HighlightAllOccurencesOfString(%1)")
                                             .arg(javaScriptStringLiteral(highlightString)));
}
