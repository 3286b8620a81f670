#pragma once
// A web view that marks the occurrences of its highlight string in the loaded page through the
// application's search script.

#include "UIKit/UIWebView.h"

#include <QString>

#include <memory>

class EDHighlightWebView;
using EDHighlightWebViewPtr = std::shared_ptr<EDHighlightWebView>;

class EDHighlightWebView : public UIWebView {
public:
  using UIWebView::UIWebView;

  QString highlightString() const { return m_highlightString; }
  // A string marks its occurrences (the script is read and run anew each time); null removes
  // every mark.
  void setHighlightString(const QString &highlightString);

  // The text as a double-quoted JavaScript literal that no text can end early: quotes,
  // backslashes, line breaks, U+2028, U+2029, control characters and "</" are escaped.
  static QString javaScriptStringLiteral(const QString &text);

private:
  QString m_highlightString;
};
