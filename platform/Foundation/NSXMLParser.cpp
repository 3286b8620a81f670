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

QString text(const xmlChar *s) { return s ? QString::fromUtf8(reinterpret_cast<const char *>(s)) : QString(); }

QString qualified(const xmlChar *prefix, const xmlChar *local) {
  return prefix ? text(prefix) + QLatin1Char(':') + text(local) : text(local);
}

} // namespace

// The SAX2 callbacks receive the parser context (so libxml2's own handlers for the DTD keep
// working); the NSXMLParser is its _private.
struct NSXMLParser::Callbacks {
  static NSXMLParser *owner(void *ctx) {
    return static_cast<NSXMLParser *>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
  }

  static void startDocument(void *ctx) {
    xmlSAX2StartDocument(ctx);
    NSXMLParser *p = owner(ctx);
    if (p->m_activeDelegate && !p->m_stopped) p->m_activeDelegate->didStartDocument(*p);
  }

  static void endDocument(void *ctx) {
    NSXMLParser *p = owner(ctx);
    if (p->m_activeDelegate && !p->m_stopped) p->m_activeDelegate->didEndDocument(*p);
  }

  static void startElement(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *URI,
                           int nbNamespaces, const xmlChar **namespaces, int nbAttributes, int,
                           const xmlChar **attributes) {
    NSXMLParser *p = owner(ctx);
    if (!p->m_activeDelegate || p->m_stopped) return;
    QVariantMap attrs;
    if (!p->m_processNamespaces) {
      for (int i = 0; i < nbNamespaces; ++i) {
        const xmlChar *nsPrefix = namespaces[2 * i];
        attrs.insert(nsPrefix ? QStringLiteral("xmlns:") + text(nsPrefix) : QStringLiteral("xmlns"),
                     text(namespaces[2 * i + 1]));
      }
    }
    for (int i = 0; i < nbAttributes; ++i) {
      const xmlChar **a = attributes + 5 * i; // localname, prefix, URI, value, end
      const QString value = QString::fromUtf8(reinterpret_cast<const char *>(a[3]), qsizetype(a[4] - a[3]));
      attrs.insert(qualified(a[1], a[0]), value);
    }
    if (p->m_processNamespaces) {
      p->m_activeDelegate->didStartElement(*p, text(localname), text(URI), qualified(prefix, localname), attrs);
    } else {
      p->m_activeDelegate->didStartElement(*p, qualified(prefix, localname), QString(), QString(), attrs);
    }
  }

  static void endElement(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *URI) {
    NSXMLParser *p = owner(ctx);
    if (!p->m_activeDelegate || p->m_stopped) return;
    if (p->m_processNamespaces) {
      p->m_activeDelegate->didEndElement(*p, text(localname), text(URI), qualified(prefix, localname));
    } else {
      p->m_activeDelegate->didEndElement(*p, qualified(prefix, localname), QString(), QString());
    }
  }

  static void characters(void *ctx, const xmlChar *chars, int length) {
    NSXMLParser *p = owner(ctx);
    if (!p->m_activeDelegate || p->m_stopped || length <= 0) return;
    p->m_activeDelegate->foundCharacters(*p, QString::fromUtf8(reinterpret_cast<const char *>(chars), length));
  }

  static void cdata(void *ctx, const xmlChar *bytes, int length) {
    NSXMLParser *p = owner(ctx);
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

void NSXMLParser::fail(NSInteger code, const QString &message, int line, int column) {
  if (m_stopped) return;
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
  static std::once_flag initialized;
  std::call_once(initialized, [] { xmlInitParser(); });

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
  m_stopped = false;
  m_parsing = true;
  m_activeDelegate = m_delegate.lock();
  xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
  if (!ctxt) {
    m_parsing = false;
    m_error = NSError::errorWithDomain(NSXMLParserErrorDomain, NSXMLParserOutOfMemoryError);
    return false;
  }
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET);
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

  m_context = nullptr;
  if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
  ctxt->myDoc = nullptr;
  xmlFreeParserCtxt(ctxt);
  m_activeDelegate.reset();
  m_parsing = false;
  return !m_error;
}
