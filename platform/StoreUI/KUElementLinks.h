#pragma once
// What the web view is given of a store page: the page with every element that has an `onclick`
// handler made a link to "x-store-element:<n>", n its place among those elements in document
// order (the order of KUPageScriptEngine::clickableElements), so that a tap on it reaches the
// handler through the web view's own link taps.

#include <QByteArray>
#include <QString>

#include <optional>

class KUElementLinks {
public:
  static constexpr char kScheme[] = "x-store-element";

  // The page as HTML text for the web view; an unreadable page is handed on unchanged.
  static QString linkedPage(const QByteArray &html);
  // n of a link made here; nothing for any other URL text.
  static std::optional<int> elementIndexOfLink(const QString &urlString);
};
