#pragma once
// An event-driven XML reader over libxml2's SAX2 push parser. It reports to its delegate on the
// thread that calls parse(). Entities declared in the document are resolved; external entities and
// external DTDs are never loaded and nothing goes to the network, whatever is asked.

#include "NSError.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class NSXMLParser;

// libxml2 loads external entities and DTDs (files, FIFOs, devices, network) through one
// process-wide loader. This installs, once and before any parse, a loader that answers nothing.
// Every reader of the system that parses with libxml2 calls it first; NSXMLParser does so itself.
void NSXMLRefuseExternalEntities();

inline const QString NSXMLParserErrorDomain = QStringLiteral("NSXMLParserErrorDomain");
inline const QString NSXMLParserErrorLineNumberKey = QStringLiteral("NSXMLParserErrorLineNumber");
inline const QString NSXMLParserErrorColumnKey = QStringLiteral("NSXMLParserErrorColumn");
inline const QString NSXMLParserErrorMessageKey = QStringLiteral("NSXMLParserErrorMessage");

// Codes of NSXMLParserErrorDomain are libxml2's parser error numbers; these are named.
enum NSXMLParserError : NSInteger {
  NSXMLParserInternalError = 1,
  NSXMLParserOutOfMemoryError = 2,
  NSXMLParserDocumentStartError = 3,
  NSXMLParserEmptyDocumentError = 4,
  NSXMLParserPrematureDocumentEndError = 5,
  NSXMLParserUndeclaredEntityError = 26,
  NSXMLParserDelegateAbortedParseError = 512,
};

// Every message is optional; the defaults do nothing.
class NSXMLParserDelegate {
public:
  virtual ~NSXMLParserDelegate() = default;
  virtual void didStartDocument(NSXMLParser &) {}
  virtual void didEndDocument(NSXMLParser &) {}
  // With namespace processing on: the local name, the namespace URI (null when none) and the
  // qualified name; an element whose prefix is not declared is named by its qualified name, in no
  // namespace. Off: the qualified name, a null URI and a null qualified name. Attributes are keyed
  // by qualified name.
  virtual void didStartElement(NSXMLParser &, const QString & /*elementName*/, const QString & /*namespaceURI*/,
                               const QString & /*qualifiedName*/, const QVariantMap & /*attributes*/) {}
  virtual void didEndElement(NSXMLParser &, const QString & /*elementName*/, const QString & /*namespaceURI*/,
                             const QString & /*qualifiedName*/) {}
  // Text, with entity and character references resolved; may arrive in several pieces.
  virtual void foundCharacters(NSXMLParser &, const QString &) {}
  // A CDATA section, never passed to foundCharacters.
  virtual void foundCDATA(NSXMLParser &, const QByteArray &) {}
  // Once, for the first error (parsing stops there) or for abortParsing. Namespace errors (an
  // undeclared prefix, say) are no errors here: the parse goes on.
  virtual void parseErrorOccurred(NSXMLParser &, const NSErrorPtr &) {}
};

class NSXMLParser {
public:
  // Reads up to `maxLength` bytes into `buffer`; answers the count, 0 at the end, -1 on failure.
  using ReadFunction = std::function<qint64(char *buffer, qint64 maxLength)>;

  explicit NSXMLParser(QByteArray data);
  // Parses what the function delivers, chunk by chunk, as it arrives.
  explicit NSXMLParser(ReadFunction stream);
  ~NSXMLParser();
  NSXMLParser(const NSXMLParser &) = delete;
  NSXMLParser &operator=(const NSXMLParser &) = delete;

  void setDelegate(std::weak_ptr<NSXMLParserDelegate> delegate) { m_delegate = std::move(delegate); }
  std::weak_ptr<NSXMLParserDelegate> delegate() const { return m_delegate; }
  void setShouldProcessNamespaces(bool on) { m_processNamespaces = on; }
  bool shouldProcessNamespaces() const { return m_processNamespaces; }
  // External entities are never loaded; asking for them is logged once.
  void setShouldResolveExternalEntities(bool on);
  bool shouldResolveExternalEntities() const { return false; }

  // Runs to the end of the input; false after an error or an abort (see parserError).
  bool parse();
  // From a delegate message: stops the parse and reports NSXMLParserDelegateAbortedParseError.
  void abortParsing();
  NSErrorPtr parserError() const { return m_error; }
  // The position in the input while parsing.
  NSInteger lineNumber() const;
  NSInteger columnNumber() const;

private:
  struct Callbacks;
  friend struct Callbacks;
  void fail(NSInteger code, const QString &message, int line, int column);
  // Element and attribute names repeat: each distinct one is converted once per parser. libxml2
  // hands out names from its dictionary, so they are found by address (and checked by content).
  QString name(const char *utf8) { return qualifiedName(nullptr, utf8); }
  QString qualifiedName(const char *prefix, const char *local);
  // Text arrives from libxml2 in pieces (around every entity reference): it is handed on in one
  // piece before the next event.
  void flushText();

  struct CachedName {
    QByteArray prefix, local;
    QString value;
  };
  QHash<std::pair<const void *, const void *>, CachedName> m_names;
  QByteArray m_pendingText;

  QByteArray m_data;
  ReadFunction m_stream;
  std::weak_ptr<NSXMLParserDelegate> m_delegate;
  std::shared_ptr<NSXMLParserDelegate> m_activeDelegate; // held while parsing
  bool m_processNamespaces = false;
  bool m_stopped = false;
  bool m_parsing = false;
  NSErrorPtr m_error;
  void *m_context = nullptr; // xmlParserCtxtPtr while parsing
};
