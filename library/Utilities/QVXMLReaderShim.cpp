// PRIVATE SHIM: see QVXMLReaderShim.h.

#include "Utilities/QVXMLReaderShim.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

namespace QV::shim {

namespace {

struct Context {
  XMLReaderDelegate *delegate;
  xmlParserCtxtPtr parser = nullptr;
  bool failed = false;
  // Names and URIs come from the parser's dictionary, so one pointer is one name for the parse.
  QHash<const xmlChar *, QString> names;
  QHash<std::pair<const xmlChar *, const xmlChar *>, QString> qualifiedNames;

  const QString &name(const xmlChar *chars) {
    auto it = names.find(chars);
    if (it == names.end()) {
      it = names.insert(chars, chars ? QString::fromUtf8(reinterpret_cast<const char *>(chars)) : QString());
    }
    return *it;
  }
  const QString &qualified(const xmlChar *prefix, const xmlChar *local) {
    if (!prefix) return name(local);
    const auto key = std::make_pair(prefix, local);
    auto it = qualifiedNames.find(key);
    if (it == qualifiedNames.end()) it = qualifiedNames.insert(key, name(prefix) + QLatin1Char(':') + name(local));
    return *it;
  }
};

QString text(const xmlChar *chars) {
  return chars ? QString::fromUtf8(reinterpret_cast<const char *>(chars)) : QString();
}

QString qualified(const xmlChar *prefix, const xmlChar *local) {
  return prefix ? text(prefix) + QLatin1Char(':') + text(local) : text(local);
}

void startElement(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *uri, int, const xmlChar **,
                  int nbAttributes, int, const xmlChar **attributes) {
  auto *c = static_cast<Context *>(ctx);
  if (c->failed) return;
  QHash<QString, QString> attrs;
  for (int i = 0; i < nbAttributes; ++i) {
    const xmlChar **a = attributes + i * 5; // local name, prefix, URI, value, end
    attrs.insert(c->qualified(a[1], a[0]),
                 QString::fromUtf8(reinterpret_cast<const char *>(a[3]), static_cast<qsizetype>(a[4] - a[3])));
  }
  c->delegate->didStartElement(c->name(localname), c->name(uri), c->qualified(prefix, localname), attrs);
}

void endElement(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *uri) {
  auto *c = static_cast<Context *>(ctx);
  if (c->failed) return;
  c->delegate->didEndElement(c->name(localname), c->name(uri), c->qualified(prefix, localname));
}

void characters(void *ctx, const xmlChar *chars, int length) {
  auto *c = static_cast<Context *>(ctx);
  if (c->failed || !c->delegate->wantsCharacters()) return;
  c->delegate->foundCharacters(QString::fromUtf8(reinterpret_cast<const char *>(chars), length));
}

void cdata(void *ctx, const xmlChar *chars, int length) {
  auto *c = static_cast<Context *>(ctx);
  if (c->failed || !c->delegate->wantsCharacters()) return;
  c->delegate->foundCDATA(QByteArray(reinterpret_cast<const char *>(chars), length));
}

// No entity declared in the document is ever expanded or fetched.
xmlEntityPtr noEntity(void *, const xmlChar *) { return nullptr; }

void structuredError(void *ctx, xmlErrorPtr error) {
  auto *c = static_cast<Context *>(ctx);
  if (c->failed || !error || error->level < XML_ERR_ERROR) return;
  c->failed = true;
  const QString message = QString::fromUtf8(error->message ? error->message : "").trimmed();
  c->delegate->parseErrorOccurred(
      NSError::errorWithDomain(NSXMLParserErrorDomain, error->code,
                               {{NSLocalizedDescriptionKey, message},
                                {QStringLiteral("NSXMLParserErrorLineNumber"), error->line},
                                {QStringLiteral("NSXMLParserErrorColumnNumber"), error->int2}}));
  xmlStopParser(c->parser);
}

} // namespace

bool parseXML(const QByteArray &data, XMLReaderDelegate &delegate) {
  xmlSAXHandler handler{};
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = startElement;
  handler.endElementNs = endElement;
  handler.characters = characters;
  handler.cdataBlock = cdata;
  handler.getEntity = noEntity;
  handler.serror = structuredError;
  Context context{&delegate};
  xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(&handler, &context, nullptr, 0, nullptr);
  if (!parser) return false;
  context.parser = parser;
  xmlCtxtUseOptions(parser, XML_PARSE_NONET);
  xmlParseChunk(parser, data.constData(), static_cast<int>(data.size()), 1);
  if (!context.failed && data.isEmpty()) {
    // An empty document reports the reader's end-of-input error like any other.
    structuredError(&context, xmlCtxtGetLastError(parser));
  }
  xmlFreeParserCtxt(parser);
  return !context.failed;
}

} // namespace QV::shim
