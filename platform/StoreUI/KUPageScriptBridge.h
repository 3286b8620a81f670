#pragma once
// The one native object a page's script engine holds: the `store` functions call through it. It
// is reachable only from inside the closures that the page host builds, never as a global.

#include <QJSValue>
#include <QObject>

class KUPageScriptEngine;

class KUPageScriptBridge : public QObject {
  Q_OBJECT
public:
  explicit KUPageScriptBridge(KUPageScriptEngine *page) : m_page(page) {}
  // Calls the `store` method with this index and the page's arguments (an array).
  Q_INVOKABLE QJSValue call(int method, const QJSValue &arguments);

private:
  KUPageScriptEngine *m_page;
};
