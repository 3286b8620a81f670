#pragma once
// A read-only view of a dictionary for page script.

#include <QStringList>
#include <QVariantMap>

#include <memory>

// Raised into the calling page when script writes to a read-only object.
inline const QString QVScriptExceptionName = QStringLiteral("WebScriptException");

class QVScriptDictionary {
public:
  QVScriptDictionary() = default;
  explicit QVScriptDictionary(QVariantMap dictionary) : m_dictionary(std::move(dictionary)) {}

  const QVariantMap &dictionary() const { return m_dictionary; }
  QVariant valueForKey(const QString &key) const { return m_dictionary.value(key); }
  // Script may not write: raises "<key> is readonly" and stores nothing.
  [[noreturn]] void setValueForKey(const QVariant &value, const QString &key);
  static bool isKeyExcludedFromWebScript(const char *) { return false; }
  QStringList attributeKeys() const { return m_dictionary.keys(); }
  QString description() const;

private:
  QVariantMap m_dictionary;
};
