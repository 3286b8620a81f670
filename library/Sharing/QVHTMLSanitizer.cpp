#include "Sharing/QVHTMLSanitizer.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>

#include <QByteArray>
#include <QStringList>

namespace {

bool isDroppedElement(const xmlNode *node) {
  static const QStringList names{QStringLiteral("script"), QStringLiteral("iframe"), QStringLiteral("object"),
                                 QStringLiteral("embed"), QStringLiteral("form")};
  return node->type == XML_ELEMENT_NODE &&
         names.contains(QString::fromUtf8(reinterpret_cast<const char *>(node->name)), Qt::CaseInsensitive);
}

bool isDroppedAttribute(xmlNode *element, const xmlAttr *attribute) {
  const QString name = QString::fromUtf8(reinterpret_cast<const char *>(attribute->name));
  if (name.startsWith(QLatin1String("on"), Qt::CaseInsensitive)) return true;
  xmlChar *value = xmlGetProp(element, attribute->name);
  const QString text = value ? QString::fromUtf8(reinterpret_cast<const char *>(value)) : QString();
  xmlFree(value);
  // Browsers ignore leading blanks and control characters in front of the scheme.
  QString compact;
  for (const QChar c : text)
    if (c > u' ') compact.append(c);
  return compact.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive) ||
         compact.startsWith(QLatin1String("vbscript:"), Qt::CaseInsensitive);
}

void clean(xmlNode *node) {
  for (xmlNode *child = node->children; child;) {
    xmlNode *next = child->next;
    if (isDroppedElement(child)) {
      xmlUnlinkNode(child);
      xmlFreeNode(child);
    } else if (child->type == XML_ELEMENT_NODE) {
      for (xmlAttr *attribute = child->properties; attribute;) {
        xmlAttr *nextAttribute = attribute->next;
        if (isDroppedAttribute(child, attribute)) xmlRemoveProp(attribute);
        attribute = nextAttribute;
      }
      clean(child);
    }
    child = next;
  }
}

xmlNode *findElement(xmlNode *node, const char *name) {
  for (xmlNode *n = node; n; n = n->next) {
    if (n->type == XML_ELEMENT_NODE && xmlStrcasecmp(n->name, reinterpret_cast<const xmlChar *>(name)) == 0) return n;
    if (xmlNode *found = findElement(n->children, name)) return found;
  }
  return nullptr;
}

} // namespace

QString QV::sanitizedHTML(const QString &html) {
  if (html.isEmpty()) return {};
  const bool wholeDocument = html.contains(QLatin1String("<html"), Qt::CaseInsensitive);
  const QByteArray bytes = html.toUtf8();
  htmlDocPtr doc = htmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, "UTF-8",
                                  HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                      HTML_PARSE_NOIMPLIED);
  if (!doc) return {};
  clean(reinterpret_cast<xmlNode *>(doc));
  xmlBufferPtr buffer = xmlBufferCreate();
  if (wholeDocument) {
    for (xmlNode *n = doc->children; n; n = n->next)
      if (n->type != XML_DTD_NODE) htmlNodeDump(buffer, doc, n);
  } else {
    xmlNode *body = findElement(doc->children, "body");
    for (xmlNode *n = body ? body->children : doc->children; n; n = n->next)
      htmlNodeDump(buffer, doc, n);
  }
  const QString out = QString::fromUtf8(reinterpret_cast<const char *>(xmlBufferContent(buffer)));
  xmlBufferFree(buffer);
  xmlFreeDoc(doc);
  return out;
}
