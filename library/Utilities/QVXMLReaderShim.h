#pragma once
// PRIVATE SHIM: an event-driven XML reader over libxml2 SAX, standing in for the platform's XML
// event parser until it is built. Namespace processing on, external entities never resolved,
// nothing loaded from the network; the first error stops the reader.

#include "Foundation/NSError.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace QV::shim {

inline const QString NSXMLParserErrorDomain = QStringLiteral("NSXMLParserErrorDomain");

class XMLReaderDelegate {
public:
  virtual ~XMLReaderDelegate() = default;
  virtual void didStartElement(const QString &name, const QString &namespaceURI, const QString &qualifiedName,
                               const QHash<QString, QString> &attributes) = 0;
  virtual void didEndElement(const QString &name, const QString &namespaceURI, const QString &qualifiedName) = 0;
  virtual void foundCharacters(const QString &text) = 0;
  // False while the delegate drops character data: the reader then skips converting it.
  virtual bool wantsCharacters() const { return true; }
  virtual void foundCDATA(const QByteArray &block) = 0;
  virtual void parseErrorOccurred(const NSErrorPtr &error) = 0;
};

// Reads the whole document; false when it stopped on an error (reported to the delegate first).
bool parseXML(const QByteArray &data, XMLReaderDelegate &delegate);

} // namespace QV::shim
