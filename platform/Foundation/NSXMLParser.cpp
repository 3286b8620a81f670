#include "NSXMLParser.h"

#include <QtDebug>

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <mutex>

namespace {

constexpr qint64 kChunk = 65536;
// Past this many distinct names, further ones are converted each time (a document of ever new
// names gains nothing from keeping them).
constexpr qsizetype kMaxCachedNames = 4096;

const char *chars(const xmlChar *s) { return reinterpret_cast<const char *>(s); }

// Whatever the URL (a local path, a FIFO, a device, the network), nothing is opened: the entity
// or DTD stays empty.
xmlParserInputPtr refuseExternalEntity(const char *, const char *, xmlParserCtxtPtr) { return nullptr; }

} // namespace

void NSXMLRefuseExternalEntities() {
  // The loader is one global of libxml2: set once, before any parse reads it, so no parse on
  // another thread races with the write.
  static std::once_flag installed;
  std::call_once(installed, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(&refuseExternalEntity);
  });
}

// The SAX2 callbacks receive the parser context (so libxml2's own handlers for the DTD keep
// working); the NSXMLParser is its _private.
struct NSXMLParser::Callbacks {
  static NSXMLParser *owner(void *ctx) {
    return static_cast<NSXMLParser *>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
  }

  // libxml2 reports such an element with its prefix and no namespace.
  static bool undeclaredPrefix(const xmlChar *prefix, const xmlChar *URI) { return prefix && !URI; }

  static void startDocument(void *ctx) {
    xmlSAX2StartDocument(ctx);
    NSXMLParser *p = owner(ctx);
    if (p->m_activeDelegate && !p->m_stopped) p->m_activeDelegate->didStartDocument(*p);
  }

  static void endDocument(void *ctx) {
    NSXMLParser *p = owner(ctx);
    p->flushText();
    if (p->m_activeDelegate && !p->m_stopped) p->m_activeDelegate->didEndDocument(*p);
  }

  static void startElement(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *URI,
                           int nbNamespaces, const xmlChar **namespaces, int nbAttributes, int,
                           const xmlChar **attributes) {
    NSXMLParser *p = owner(ctx);
    p->flushText();
    if (!p->m_activeDelegate || p->m_stopped) return;
    QVariantMap attrs;
    if (!p->m_processNamespaces) {
      for (int i = 0; i < nbNamespaces; ++i) {
        const xmlChar *nsPrefix = namespaces[2 * i];
        attrs.insert(p->qualifiedName(nsPrefix ? "xmlns" : nullptr, nsPrefix ? chars(nsPrefix) : "xmlns"),
                     QString::fromUtf8(chars(namespaces[2 * i + 1])));
      }
    }
    for (int i = 0; i < nbAttributes; ++i) {
      const xmlChar **a = attributes + 5 * i; // localname, prefix, URI, value, end
      const QString value = QString::fromUtf8(chars(a[3]), qsizetype(a[4] - a[3]));
      attrs.insert(p->qualifiedName(chars(a[1]), chars(a[0])), value);
    }
    if (p->m_processNamespaces) {
      const QString qname = p->qualifiedName(chars(prefix), chars(localname));
      p->m_activeDelegate->didStartElement(*p, undeclaredPrefix(prefix, URI) ? qname : p->name(chars(localname)),
                                           p->name(chars(URI)), qname, attrs);
    } else {
      p->m_activeDelegate->didStartElement(*p, p->qualifiedName(chars(prefix), chars(localname)), QString(), QString(),
                                           attrs);
    }
  }

  static void endElement(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *URI) {
    NSXMLParser *p = owner(ctx);
    p->flushText();
    if (!p->m_activeDelegate || p->m_stopped) return;
    if (p->m_processNamespaces) {
      const QString qname = p->qualifiedName(chars(prefix), chars(localname));
      p->m_activeDelegate->didEndElement(*p, undeclaredPrefix(prefix, URI) ? qname : p->name(chars(localname)),
                                         p->name(chars(URI)), qname);
    } else {
      p->m_activeDelegate->didEndElement(*p, p->qualifiedName(chars(prefix), chars(localname)), QString(), QString());
    }
  }

  static void characters(void *ctx, const xmlChar *text, int length) {
    NSXMLParser *p = owner(ctx);
    if (!p->m_activeDelegate || p->m_stopped || length <= 0) return;
    p->m_pendingText.append(chars(text), length);
  }

  static void cdata(void *ctx, const xmlChar *bytes, int length) {
    NSXMLParser *p = owner(ctx);
    p->flushText();
    if (!p->m_activeDelegate || p->m_stopped) return;
    p->m_activeDelegate->foundCDATA(*p, QByteArray(reinterpret_cast<const char *>(bytes), qMax(length, 0)));
  }

  // Entities come from the document's own declarations only: nothing is ever loaded.
  static xmlEntityPtr getEntity(void *ctx, const xmlChar *name) {
    if (xmlEntityPtr predefined = xmlGetPredefinedEntity(name)) return predefined;
    auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    return ctxt->myDoc ? xmlGetDocEntity(ctxt->myDoc, name) : nullptr;
  }

  static xmlParserInputPtr resolveEntity(void *, const xmlChar *, const xmlChar *) { return nullptr; }

  static void error(void *ctx, xmlErrorPtr e) {
    if (!e || e->level < XML_ERR_ERROR) return;
    // Feeds open elements with prefixes they never declare; libxml2 reads on, and so do we.
    if (e->domain == XML_FROM_NAMESPACE) return;
    NSXMLParser *p = owner(ctx);
    QString message = e->message ? QString::fromUtf8(e->message).trimmed() : QString();
    p->fail(e->code, message, e->line, e->int2);
  }
};

NSXMLParser::NSXMLParser(QByteArray data) : m_data(std::move(data)) {}

NSXMLParser::NSXMLParser(ReadFunction stream) : m_stream(std::move(stream)) {}

NSXMLParser::~NSXMLParser() = default;

void NSXMLParser::setShouldResolveExternalEntities(bool on) {
  if (!on) return;
  static std::once_flag logged;
  std::call_once(logged, [] { qWarning("NSXMLParser: external entities are never resolved"); });
}

NSInteger NSXMLParser::lineNumber() const {
  auto *ctxt = static_cast<xmlParserCtxtPtr>(m_context);
  return ctxt ? xmlSAX2GetLineNumber(ctxt) : 0;
}

NSInteger NSXMLParser::columnNumber() const {
  auto *ctxt = static_cast<xmlParserCtxtPtr>(m_context);
  return ctxt ? xmlSAX2GetColumnNumber(ctxt) : 0;
}

QString NSXMLParser::qualifiedName(const char *prefix, const char *local) {
  if (!local) return {};
  const std::pair<const void *, const void *> key(prefix, local);
  auto found = m_names.find(key);
  if (found != m_names.end() && std::strcmp(found->local.constData(), local) == 0 &&
      (prefix ? std::strcmp(found->prefix.constData(), prefix) == 0 : found->prefix.isNull()))
    return found->value;
  const QString value =
      prefix ? QString::fromUtf8(prefix) + QLatin1Char(':') + QString::fromUtf8(local) : QString::fromUtf8(local);
  if (found != m_names.end())
    *found = CachedName{prefix ? QByteArray(prefix) : QByteArray(), QByteArray(local), value};
  else if (m_names.size() < kMaxCachedNames)
    m_names.insert(key, CachedName{prefix ? QByteArray(prefix) : QByteArray(), QByteArray(local), value});
  return value;
}

void NSXMLParser::flushText() {
  if (m_pendingText.isEmpty()) return;
  const QString text = QString::fromUtf8(m_pendingText);
  m_pendingText.resize(0);
  if (m_activeDelegate && !m_stopped) m_activeDelegate->foundCharacters(*this, text);
}

void NSXMLParser::fail(NSInteger code, const QString &message, int line, int column) {
  if (m_stopped) return;
  flushText();           // what was read before the error is reported first
  if (m_stopped) return; // the delegate aborted meanwhile
  m_stopped = true;
  if (m_context) xmlStopParser(static_cast<xmlParserCtxtPtr>(m_context));
  QVariantMap info{
      {NSLocalizedDescriptionKey,
       QStringLiteral("The operation couldn't be completed. (%1 error %2.)").arg(NSXMLParserErrorDomain).arg(code)},
      {NSXMLParserErrorLineNumberKey, line},
      {NSXMLParserErrorColumnKey, column},
  };
  if (!message.isEmpty()) {
    info.insert(NSXMLParserErrorMessageKey, message);
    info.insert(NSLocalizedFailureReasonErrorKey, QStringLiteral("Line %1: %2").arg(line).arg(message));
  }
  m_error = NSError::errorWithDomain(NSXMLParserErrorDomain, code, info);
  if (m_activeDelegate) m_activeDelegate->parseErrorOccurred(*this, m_error);
}

void NSXMLParser::abortParsing() {
  if (!m_parsing) return;
  fail(NSXMLParserDelegateAbortedParseError, QStringLiteral("The delegate aborted the parse"), int(lineNumber()),
       int(columnNumber()));
}

bool NSXMLParser::parse() {
  if (m_parsing) return false;
  NSXMLRefuseExternalEntities();

  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  xmlSAXVersion(&sax, 2);
  sax.startDocument = &Callbacks::startDocument;
  sax.endDocument = &Callbacks::endDocument;
  sax.startElementNs = &Callbacks::startElement;
  sax.endElementNs = &Callbacks::endElement;
  sax.startElement = nullptr;
  sax.endElement = nullptr;
  sax.characters = &Callbacks::characters;
  sax.ignorableWhitespace = &Callbacks::characters;
  sax.cdataBlock = &Callbacks::cdata;
  sax.getEntity = &Callbacks::getEntity;
  sax.resolveEntity = &Callbacks::resolveEntity;
  sax.externalSubset = nullptr;
  sax.reference = nullptr;
  sax.comment = nullptr;
  sax.processingInstruction = nullptr;
  sax.warning = nullptr;
  sax.error = nullptr;
  sax.fatalError = nullptr;
  sax.serror = &Callbacks::error;

  ReadFunction read = m_stream;
  qint64 offset = 0;
  if (!read) {
    read = [this, &offset](char *buffer, qint64 maxLength) -> qint64 {
      const qint64 n = qMin(maxLength, qint64(m_data.size()) - offset);
      std::memcpy(buffer, m_data.constData() + offset, size_t(n));
      offset += n;
      return n;
    };
  }

  m_error.reset();
  m_pendingText.clear();
  m_stopped = false;
  m_parsing = true;
  m_activeDelegate = m_delegate.lock();
  xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
  if (!ctxt) {
    m_parsing = false;
    m_error = NSError::errorWithDomain(NSXMLParserErrorDomain, NSXMLParserOutOfMemoryError);
    return false;
  }
  // No DTD loading, validation or default attributes from a DTD; the loader above refuses any
  // load libxml2 still tries (it reads external parameter entities when replacing entities).
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET);
  ctxt->loadsubset = 0;
  ctxt->validate = 0;
  ctxt->_private = this;
  // Entity references are expanded in text and attribute values through getEntity above, which
  // knows only the document's own declarations.
  ctxt->replaceEntities = 1;
  m_context = ctxt;

  QByteArray buffer(int(kChunk), Qt::Uninitialized);
  qint64 total = 0;
  while (!m_stopped) {
    const qint64 n = read(buffer.data(), kChunk);
    if (n < 0) {
      fail(NSXMLParserInternalError, QStringLiteral("The input stream failed"), int(lineNumber()), int(columnNumber()));
      break;
    }
    if (n == 0 && total == 0) {
      fail(NSXMLParserEmptyDocumentError, QStringLiteral("Document is empty"), 1, 0);
      break;
    }
    total += n;
    if (n == 0) {
      xmlParseChunk(ctxt, nullptr, 0, 1);
      break;
    }
    xmlParseChunk(ctxt, buffer.constData(), int(n), 0);
  }
  if (!m_stopped && !ctxt->wellFormed) {
    fail(ctxt->errNo ? NSInteger(ctxt->errNo) : NSInteger(NSXMLParserInternalError), QString(), int(lineNumber()),
         int(columnNumber()));
  }

  flushText();
  m_names.clear(); // its addresses belong to this parse's dictionary
  m_context = nullptr;
  if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
  ctxt->myDoc = nullptr;
  xmlFreeParserCtxt(ctxt);
  m_activeDelegate.reset();
  m_parsing = false;
  return !m_error;
}
