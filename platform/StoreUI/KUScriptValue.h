#pragma once
// What passes between a store page's script and the application: the page's own objects (arrays
// and plain objects, read while the call runs), its elements, and the answers the application
// gives back (plain values, read-only dictionaries, script objects).

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <variant>
#include <vector>

class KUScriptObject;
class KUWebScriptObject;
class KUDOMElement;
using KUScriptObjectPtr = std::shared_ptr<KUScriptObject>;
using KUWebScriptObjectPtr = std::shared_ptr<KUWebScriptObject>;
using KUDOMElementPtr = std::shared_ptr<const KUDOMElement>;

// An error raised into the calling page as a script exception with this message.
class KUScriptException : public std::runtime_error {
public:
  explicit KUScriptException(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString &message() const { return m_message; }

private:
  QString m_message;
};

// One element of the page as the HTML parser read it. Attribute names are lower case, as HTML
// compares them.
class KUDOMElement {
public:
  KUDOMElement(QString tagName, QMap<QString, QString> attributes)
      : m_tagName(std::move(tagName)), m_attributes(std::move(attributes)) {}
  const QString &tagName() const { return m_tagName; }
  QString idName() const { return m_attributes.value(QStringLiteral("id")); }
  // Null for a missing attribute.
  QString getAttribute(const QString &name) const { return m_attributes.value(name.toLower()); }
  bool hasAttribute(const QString &name) const { return m_attributes.contains(name.toLower()); }
  const QMap<QString, QString> &attributes() const { return m_attributes; }

private:
  QString m_tagName;
  QMap<QString, QString> m_attributes;
};

// An object or array of the page, readable only while the script call that passed it runs; after
// that every read answers nothing. Values are plain QVariants, or QVariants holding a
// KUWebScriptObjectPtr or a KUDOMElementPtr.
class KUWebScriptObject {
public:
  class Source {
  public:
    virtual ~Source() = default;
    virtual QVariant valueForKey(std::size_t handle, const QString &key) = 0;
    virtual QVariant valueAtIndex(std::size_t handle, quint32 index) = 0;
  };
  KUWebScriptObject(std::weak_ptr<Source> source, std::size_t handle) : m_source(std::move(source)), m_handle(handle) {}
  QVariant valueForKey(const QString &key) const;
  QVariant webScriptValueAtIndex(quint32 index) const;

private:
  std::weak_ptr<Source> m_source;
  std::size_t m_handle;
};

Q_DECLARE_METATYPE(KUWebScriptObjectPtr)
Q_DECLARE_METATYPE(KUDOMElementPtr)

// A dictionary the page may read and not write.
struct KUScriptDictionary {
  QVariantMap values;
};

// The answer of a call: nothing (the page sees undefined), a plain value, a read-only dictionary
// or a script object seen through its key map.
using KUScriptValue = std::variant<std::monostate, QVariant, KUScriptDictionary, KUScriptObjectPtr>;
using KUScriptArguments = std::vector<QVariant>;
