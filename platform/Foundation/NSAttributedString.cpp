#include "Foundation/NSAttributedString.h"

#include "Foundation/NSURL.h"
#include "Foundation/NSXMLParser.h"

#include <QStringDecoder>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

namespace {

constexpr NSInteger kFileReadCorruptFileError = 259;

// Recover, quiet, no network; the bytes are already UTF-8 whatever the document declares.
constexpr int kImportOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC;

constexpr CGFloat kDefaultFontSize = 12;

bool nameIs(const xmlNode *node, const char *name) {
  return node->name && xmlStrcasecmp(node->name, BAD_CAST name) == 0;
}

bool isOneOf(const xmlNode *node, std::initializer_list<const char *> names) {
  for (const char *n : names) {
    if (nameIs(node, n)) return true;
  }
  return false;
}

bool isBlock(const xmlNode *node) {
  return isOneOf(node,
                 {"p",       "div",    "h1",     "h2",  "h3",    "h4",         "h5",    "h6",     "li",      "ul",
                  "ol",      "dl",     "dt",     "dd",  "pre",   "blockquote", "table", "tr",     "address", "section",
                  "article", "header", "footer", "nav", "aside", "figure",     "hr",    "center", "form"});
}

bool isHidden(const xmlNode *node) { return isOneOf(node, {"head", "script", "style", "title", "noscript"}); }

bool isCollapsibleSpace(QChar c) {
  return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
         c == QLatin1Char('\f');
}

class Importer {
public:
  NSMutableAttributedStringPtr run(xmlNode *first) {
    m_out = std::make_shared<NSMutableAttributedString>(QString());
    m_fonts[0] = UIFont::systemFontOfSize(kDefaultFontSize);
    m_fonts[1] = UIFont::boldSystemFontOfSize(kDefaultFontSize);
    m_fonts[2] = UIFont::italicSystemFontOfSize(kDefaultFontSize);
    m_fonts[3] = m_fonts[1];
    walk(first);
    // The document's last block ends the text, not a line.
    if (m_endsWithBlockBreak) m_pending.chop(1);
    flush();
    return m_out;
  }

private:
  struct Style {
    bool bold = false, italic = false, preformatted = false;
    NSURL link;
  };

  void walk(xmlNode *node) {
    for (; node; node = node->next) {
      if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        text(QString::fromUtf8(reinterpret_cast<const char *>(node->content)));
        continue;
      }
      if (node->type != XML_ELEMENT_NODE || isHidden(node)) continue;
      if (nameIs(node, "br")) {
        append(QStringLiteral("\n"));
        continue;
      }
      const Style saved = m_style;
      if (isOneOf(node, {"b", "strong", "th", "h1", "h2", "h3", "h4", "h5", "h6"})) m_style.bold = true;
      if (isOneOf(node, {"i", "em", "cite", "var"})) m_style.italic = true;
      if (nameIs(node, "pre")) m_style.preformatted = true;
      if (nameIs(node, "a")) {
        if (xmlChar *href = xmlGetProp(node, BAD_CAST "href")) {
          m_style.link = NSURL::URLWithString(QString::fromUtf8(reinterpret_cast<const char *>(href)).trimmed());
          xmlFree(href);
        }
      }
      const bool block = isBlock(node);
      if (block) breakLine();
      walk(node->children);
      if (block) breakLine();
      m_style = saved;
    }
  }

  void text(const QString &raw) {
    if (m_style.preformatted) return append(raw);
    QString collapsed;
    collapsed.reserve(raw.size());
    for (QChar c : raw) {
      if (!isCollapsibleSpace(c)) {
        collapsed += c;
      } else if (!(collapsed.isEmpty() ? atLineStartOrSpace() : collapsed.back() == QLatin1Char(' '))) {
        collapsed += QLatin1Char(' ');
      }
    }
    append(collapsed);
  }

  QChar lastCharacter() const {
    if (!m_pending.isEmpty()) return m_pending.back();
    const QString &done = m_out->string();
    return done.isEmpty() ? QChar() : done.back();
  }

  // True where a collapsed space would be dropped: at the start of a line or after a space.
  bool atLineStartOrSpace() const {
    const QChar last = lastCharacter();
    return last.isNull() || last == QLatin1Char('\n') || last == QLatin1Char(' ');
  }

  // Ends the line unless it is empty; a space before the break goes.
  void breakLine() {
    if (lastCharacter() == QLatin1Char(' ') && !m_pending.isEmpty()) m_pending.chop(1);
    const QChar last = lastCharacter();
    if (last.isNull() || last == QLatin1Char('\n')) return;
    append(QStringLiteral("\n"));
    m_endsWithBlockBreak = true;
  }

  QVariantMap attributes() const {
    QVariantMap map;
    map.insert(NSFontAttributeName, QVariant::fromValue(m_fonts[(m_style.bold ? 1 : 0) | (m_style.italic ? 2 : 0)]));
    if (!m_style.link.isNil()) map.insert(NSLinkAttributeName, QVariant::fromValue(m_style.link));
    return map;
  }

  void append(const QString &piece) {
    if (piece.isEmpty()) return;
    const QVariantMap now = attributes();
    if (now != m_pendingAttributes) flush();
    m_pendingAttributes = now;
    m_pending += piece;
    m_endsWithBlockBreak = false;
  }

  void flush() {
    if (m_pending.isEmpty()) return;
    m_out->appendAttributedString(NSAttributedString(m_pending, m_pendingAttributes));
    m_pending.clear();
  }

  NSMutableAttributedStringPtr m_out;
  UIFontPtr m_fonts[4];
  Style m_style;
  QString m_pending;
  QVariantMap m_pendingAttributes;
  bool m_endsWithBlockBreak = false;
};

} // namespace

NSAttributedStringPtr NSAttributedStringInitWithData(const QByteArray &data, const QVariantMap &options,
                                                     QVariantMap *documentAttributes, NSErrorPtr *error) {
  NSSetError(error, nullptr);
  auto fail = [error](const QString &reason) {
    NSSetError(error, NSError::errorWithDomain(NSCocoaErrorDomain, kFileReadCorruptFileError,
                                               {{NSLocalizedFailureReasonErrorKey, reason}}));
    return NSAttributedStringPtr();
  };
  const QVariant type = options.value(NSDocumentTypeDocumentAttribute);
  if (type.isValid() && type.toString() != NSHTMLTextDocumentType) {
    return fail(QStringLiteral("Only HTML documents can be read."));
  }
  QStringDecoder decoder = QStringDecoder::decoderForHtml(data);
  if (!decoder.isValid()) decoder = QStringDecoder(QStringConverter::Utf8);
  const QString text = decoder.decode(data);
  if (documentAttributes) *documentAttributes = {{NSDocumentTypeDocumentAttribute, NSHTMLTextDocumentType}};
  if (text.isEmpty()) return std::make_shared<NSAttributedString>(QString());
  const QByteArray utf8 = text.toUtf8();
  NSXMLRefuseExternalEntities();
  htmlDocPtr doc = htmlReadMemory(utf8.constData(), static_cast<int>(utf8.size()), nullptr, "UTF-8", kImportOptions);
  if (!doc) return fail(QStringLiteral("The data could not be read as HTML."));
  NSAttributedStringPtr result = Importer().run(doc->children);
  xmlFreeDoc(doc);
  return result;
}
