#include "StoreUI/KUElementLinks.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>

#include <climits>

namespace {

bool KUElementLinks_isTag(xmlNodePtr node, const char *tag) {
  return node->name && xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar *>(tag)) == 0;
}

// Elements that flow inside a line: a link around one keeps the element's own colour for its text.
bool KUElementLinks_isInline(xmlNodePtr node) {
  static const char *const tags[] = {"span", "b", "i", "em", "strong", "small", "big", "u", "font", "label",
                                     "code", "img", "abbr", "cite", "sub", "sup", "mark", "s", "tt"};
  for (const char *tag : tags)
    if (KUElementLinks_isTag(node, tag)) return true;
  return false;
}

xmlNodePtr KUElementLinks_newLink(const QByteArray &href) {
  xmlNodePtr link = xmlNewNode(nullptr, reinterpret_cast<const xmlChar *>("a"));
  xmlSetProp(link, reinterpret_cast<const xmlChar *>("href"), reinterpret_cast<const xmlChar *>(href.constData()));
  xmlSetProp(link, reinterpret_cast<const xmlChar *>("style"),
             reinterpret_cast<const xmlChar *>("text-decoration: none"));
  return link;
}

void KUElementLinks_walk(xmlNodePtr node, int &index) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    // The script engine takes no elements from inside scripts; neither is anything linked there.
    if (KUElementLinks_isTag(node, "script")) continue;
    xmlNodePtr children = node->children;
    if (xmlHasProp(node, reinterpret_cast<const xmlChar *>("onclick"))) {
      const QByteArray href = QByteArray(KUElementLinks::kScheme) + ':' + QByteArray::number(index++);
      if (KUElementLinks_isTag(node, "a")) {
        xmlSetProp(node, reinterpret_cast<const xmlChar *>("href"), reinterpret_cast<const xmlChar *>(href.constData()));
      } else if (KUElementLinks_isInline(node)) {
        // The link goes around the element: inside it, the link's colour would cover the element's.
        xmlNodePtr link = KUElementLinks_newLink(href);
        xmlReplaceNode(node, link);
        xmlAddChild(link, node);
        KUElementLinks_walk(children, index);
        node = link;
        continue;
      } else {
        // A block's content moves into a link inside it.
        xmlNodePtr link = KUElementLinks_newLink(href);
        for (xmlNodePtr child = node->children; child;) {
          xmlNodePtr next = child->next;
          xmlUnlinkNode(child);
          xmlAddChild(link, child);
          child = next;
        }
        xmlAddChild(node, link);
        children = link->children;
      }
    }
    KUElementLinks_walk(children, index);
  }
}

} // namespace

QString KUElementLinks::linkedPage(const QByteArray &html) {
  if (html.isEmpty()) return {};
  htmlDocPtr doc = htmlReadMemory(html.constData(), int(std::min<qsizetype>(html.size(), INT_MAX)), nullptr, "UTF-8",
                                  HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  if (!doc) return QString::fromUtf8(html);
  int index = 0;
  KUElementLinks_walk(xmlDocGetRootElement(doc), index);
  QString page;
  if (index == 0) {
    page = QString::fromUtf8(html);
  } else {
    xmlChar *out = nullptr;
    int size = 0;
    htmlDocDumpMemoryFormat(doc, &out, &size, 0);
    page = out ? QString::fromUtf8(reinterpret_cast<const char *>(out), size) : QString::fromUtf8(html);
    xmlFree(out);
  }
  xmlFreeDoc(doc);
  return page;
}

std::optional<int> KUElementLinks::elementIndexOfLink(const QString &urlString) {
  const QString prefix = QLatin1String(kScheme) + u':';
  if (!urlString.startsWith(prefix, Qt::CaseInsensitive)) return std::nullopt;
  bool ok = false;
  const int index = urlString.mid(prefix.size()).toInt(&ok);
  if (!ok || index < 0) return std::nullopt;
  return index;
}
