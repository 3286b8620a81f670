// The HTML additions to strings: libxml2's HTML reader for the text content, and the HTML test.
// The reader decodes every character reference of HTML (numeric and its named set).

#include "Text/NSString+QVAdditions.h"

#include "Foundation/NSXMLParser.h"
#include "Text/QVHTMLStripper.h"

#include <QRegularExpression>
#include <QSet>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

namespace QV {

namespace {

// Recover, no error or warning output, no blank text nodes, no network.
constexpr int kStripOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NOBLANKS | HTML_PARSE_NONET;
static_assert(kStripOptions == 2401);

// The named character references of HTML 4.01, lower-cased, and "apos".
const QSet<QByteArray> &namedReferences() {
  static const QSet<QByteArray> names = [] {
    QSet<QByteArray> set;
    for (unsigned value = 0; value < 0x10000; ++value) {
      if (const htmlEntityDesc *entity = htmlEntityValueLookup(value)) set.insert(QByteArray(entity->name).toLower());
    }
    set.insert("apos");
    return set;
  }();
  return names;
}

bool containsNamedReference(const QString &text) {
  const auto &names = namedReferences();
  const qsizetype n = text.size();
  for (qsizetype amp = text.indexOf(QLatin1Char('&')); amp >= 0; amp = text.indexOf(QLatin1Char('&'), amp + 1)) {
    qsizetype end = amp + 1;
    while (end < n && end - amp <= 10 && text[end].unicode() < 128 && text[end].isLetterOrNumber())
      ++end;
    if (end < n && end > amp + 1 && text[end] == QLatin1Char(';') &&
        names.contains(text.mid(amp + 1, end - amp - 1).toLatin1().toLower())) {
      return true;
    }
  }
  return false;
}

const char *chars(const xmlChar *text) { return reinterpret_cast<const char *>(text); }

// The head (its title) and scripts and style sheets are no text of the document.
bool isHidden(xmlNodePtr element) {
  for (const char *name : {"head", "title", "script", "style"}) {
    if (xmlStrcasecmp(element->name, reinterpret_cast<const xmlChar *>(name)) == 0) return true;
  }
  return false;
}

} // namespace

QString stringByStrippingHTML(const QString &text) {
  if (text.isEmpty()) return text;
  NSXMLRefuseExternalEntities();
  const QByteArray utf8 = text.toUtf8();
  htmlDocPtr doc = htmlReadMemory(utf8.constData(), static_cast<int>(utf8.size()), nullptr, "utf8", kStripOptions);
  if (!doc) return QString(QLatin1String(""));
  QByteArray content;
  // Block boundaries separate words; a space before one goes.
  const auto separate = [&content] {
    while (content.endsWith(' ') || content.endsWith('\t'))
      content.chop(1);
    if (!content.isEmpty() && !content.endsWith('\n')) content += '\n';
  };
  const auto isBlock = [](xmlNodePtr node) {
    return node->type == XML_ELEMENT_NODE && QVHTMLStripper::isBlockElement(QLatin1String(chars(node->name)));
  };
  // Depth first in document order: the node, its children, then its next sibling.
  xmlNodePtr node = doc->children;
  while (node) {
    if (node->type == XML_TEXT_NODE && node->content) content += chars(node->content);
    const bool hidden = node->type == XML_ELEMENT_NODE && isHidden(node);
    if (isBlock(node)) separate();
    if (node->children && node->type != XML_ENTITY_REF_NODE && !hidden) {
      node = node->children;
      continue;
    }
    if (isBlock(node)) separate();
    while (node && !node->next) {
      node = node->parent;
      if (node == reinterpret_cast<xmlNodePtr>(doc)) node = nullptr;
      if (node && isBlock(node)) separate();
    }
    if (node) node = node->next;
  }
  xmlFreeDoc(doc);
  return QString::fromUtf8(content).trimmed();
}

bool hasHTML(const QString &text) {
  if (text.isEmpty()) return false;
  static const QRegularExpression tag(QStringLiteral("(<[^>\\n]+>)"));
  static const QRegularExpression numeric(QStringLiteral("(&#\\d+;)"));
  if (tag.match(text).hasMatch() || numeric.match(text).hasMatch()) return true;
  return containsNamedReference(text);
}

} // namespace QV
