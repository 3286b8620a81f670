#pragma once
// The few scripts a web view answers without a script engine: "document.title" and the two calls
// of the highlight resource. Arguments are JavaScript string literals, parsed and never run.

#include <QString>

#include <optional>

struct UIWebViewScriptCall {
  enum Kind { DocumentTitle, HighlightAll, RemoveAllHighlights, Unknown };
  Kind kind = Unknown;
  QString argument; // the highlight text
};

// A JavaScript string literal in single or double quotes, escapes decoded; none when it is not
// one whole literal (unterminated, a bad escape, text after it).
std::optional<QString> UIWebViewParseStringLiteral(QStringView text);
UIWebViewScriptCall UIWebViewParseScript(const QString &script);
