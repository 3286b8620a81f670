#pragma once
// An object that page script may see. The object says which of its methods (by selector) and
// values (by key) script may use and under which names; a method or key it does not name is
// absent from the page.

#include "KUScriptValue.h"

#include <QStringList>

class KUScriptObject : public std::enable_shared_from_this<KUScriptObject> {
public:
  virtual ~KUScriptObject() = default;

  // _className.
  virtual QString className() const { return QStringLiteral("KUScriptObject"); }
  virtual QString description() const;

  // The selectors and keys the object has; the name methods decide which the page sees.
  virtual QStringList scriptSelectors() const { return {}; }
  virtual QStringList scriptKeys() const { return {}; }
  // webScriptNameForSelector: / webScriptNameForKey: — empty: hidden from script.
  virtual QString webScriptNameForSelector(const QString &selector) const {
    (void)selector;
    return {};
  }
  virtual QString webScriptNameForKey(const QString &key) const {
    (void)key;
    return {};
  }

  // A named method called from the page; a KUScriptException raises into it.
  virtual KUScriptValue invokeSelector(const QString &selector, const KUScriptArguments &arguments) {
    (void)selector, (void)arguments;
    return {};
  }
  virtual QVariant valueForKey(const QString &key) const {
    (void)key;
    return {};
  }
};
