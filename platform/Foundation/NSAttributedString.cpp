#include "Foundation/NSAttributedString.h"

#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSXMLParser.h"

#include <QColor>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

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

QString attribute(const xmlNode *node, const char *name) {
  xmlChar *value = xmlGetProp(node, BAD_CAST name);
  if (!value) return {};
  const QString out = QString::fromUtf8(reinterpret_cast<const char *>(value));
  xmlFree(value);
  return out;
}

// A CSS colour: #rgb, #rrggbb, rgb(r, g, b) or a colour name; null for anything else.
UIColorPtr cssColor(const QString &text) {
  const QString t = text.trimmed().toLower();
  if (t.startsWith(QLatin1String("rgb(")) && t.endsWith(u')')) {
    const QStringList parts = t.mid(4, t.size() - 5).split(u',');
    if (parts.size() != 3) return nullptr;
    CGFloat c[3];
    for (int i = 0; i < 3; ++i) {
      bool ok = false;
      c[i] = std::clamp(parts[i].trimmed().toDouble(&ok), 0.0, 255.0) / 255.0;
      if (!ok) return nullptr;
    }
    return UIColor::colorWithRed(c[0], c[1], c[2], 1);
  }
  const QColor q = QColor::fromString(t);
  if (!q.isValid()) return nullptr;
  return UIColor::colorWithRed(q.redF(), q.greenF(), q.blueF(), q.alphaF());
}

class Importer {
public:
  NSMutableAttributedStringPtr run(xmlNode *first) {
    m_out = std::make_shared<NSMutableAttributedString>(QString());
    // Faces whose names say bold and italic, as readers of imported text look for.
    m_fonts[0] = UIFont::fontWithName(QStringLiteral("HelveticaNeue"), kDefaultFontSize);
    m_fonts[1] = UIFont::fontWithName(QStringLiteral("HelveticaNeue-Bold"), kDefaultFontSize);
    m_fonts[2] = UIFont::fontWithName(QStringLiteral("HelveticaNeue-Italic"), kDefaultFontSize);
    m_fonts[3] = UIFont::fontWithName(QStringLiteral("HelveticaNeue-BoldItalic"), kDefaultFontSize);
    walk(first);
    // The document's last block ends the text, not a line.
    if (m_endsWithBlockBreak) m_pending.chop(1);
    flush();
    return m_out;
  }

private:
  struct Style {
    bool bold = false, italic = false, preformatted = false, underline = false, strikethrough = false;
    NSURL link;
    UIColorPtr color, background;
    NSParagraphStylePtr paragraph; // of list items
    // The same attributes come of both (preformatted text only reads differently).
    bool sameAttributes(const Style &o) const {
      return bold == o.bold && italic == o.italic && underline == o.underline && strikethrough == o.strikethrough &&
             color == o.color && background == o.background && paragraph == o.paragraph && link == o.link;
    }
  };
  struct List {
    bool ordered;
    NSInteger next;
    NSParagraphStylePtr items; // the paragraph style of its items, made with the first
  };

  // The declarations of a style attribute that the import keeps.
  void applyCSS(const QString &css) {
    for (const QString &declaration : css.split(u';')) {
      const qsizetype colon = declaration.indexOf(u':');
      if (colon < 0) continue;
      const QString name = declaration.left(colon).trimmed().toLower();
      const QString value = declaration.mid(colon + 1).trimmed();
      const QString lower = value.toLower();
      if (name == QLatin1String("text-decoration") || name == QLatin1String("text-decoration-line")) {
        if (lower.contains(QLatin1String("underline"))) m_style.underline = true;
        if (lower.contains(QLatin1String("line-through"))) m_style.strikethrough = true;
        if (lower == QLatin1String("none")) m_style.underline = m_style.strikethrough = false;
      } else if (name == QLatin1String("color")) {
        if (const UIColorPtr c = cssColor(value)) m_style.color = c;
      } else if (name == QLatin1String("background-color") || name == QLatin1String("background")) {
        if (const UIColorPtr c = cssColor(value)) m_style.background = c;
      } else if (name == QLatin1String("font-weight")) {
        m_style.bold = lower == QLatin1String("bold") || lower == QLatin1String("bolder") || lower.toInt() >= 600;
      } else if (name == QLatin1String("font-style")) {
        m_style.italic = lower == QLatin1String("italic") || lower == QLatin1String("oblique");
      }
    }
  }

  // A list item: its paragraph starts with the marker and records the lists it belongs to.
  void beginListItem() {
    if (m_lists.empty()) return;
    List &list = m_lists.back();
    // The items of one list share one style: their runs then share their attributes.
    if (!list.items) {
      auto style = std::make_shared<NSMutableParagraphStyle>();
      std::vector<NSTextList> lists;
      for (const List &l : m_lists)
        lists.push_back({l.ordered ? QStringLiteral("{decimal}") : QStringLiteral("{disc}"), 1});
      style->setTextLists(lists);
      list.items = style;
    }
    m_style.paragraph = list.items;
    append(list.ordered ? QStringLiteral("\t%1.\t").arg(list.next++) : QStringLiteral("\t\u2022\t"));
  }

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
      if (isOneOf(node, {"u", "ins"})) m_style.underline = true;
      if (isOneOf(node, {"s", "strike", "del"})) m_style.strikethrough = true;
      // Marked text shows as highlighted: yellow behind it, unless its style says otherwise.
      if (nameIs(node, "mark")) m_style.background = UIColor::yellowColor();
      if (nameIs(node, "a")) {
        const QString href = attribute(node, "href");
        if (!href.isNull()) m_style.link = NSURL::URLWithString(href.trimmed());
      }
      const QString css = attribute(node, "style");
      if (!css.isEmpty()) applyCSS(css);
      const bool list = isOneOf(node, {"ul", "ol"});
      if (list) m_lists.push_back({nameIs(node, "ol"), 1, nullptr});
      const bool block = isBlock(node);
      if (block) breakLine();
      if (nameIs(node, "li")) beginListItem();
      walk(node->children);
      if (block) breakLine();
      if (list) m_lists.pop_back();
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

  // The attributes of the current style; the styles met last keep theirs, so that runs of one
  // style share one map (readers of the text can tell them apart by that cheaply).
  QVariantMap attributes() {
    for (const auto &[style, map] : m_recent)
      if (style.sameAttributes(m_style)) return map;
    if (m_recent.size() == kRecentStyles) m_recent.pop_back();
    m_recent.insert(m_recent.begin(), {m_style, attributesOfStyle()});
    return m_recent.front().second;
  }

  QVariantMap attributesOfStyle() const {
    QVariantMap map;
    map.insert(NSFontAttributeName, QVariant::fromValue(m_fonts[(m_style.bold ? 1 : 0) | (m_style.italic ? 2 : 0)]));
    if (!m_style.link.isNil()) map.insert(NSLinkAttributeName, QVariant::fromValue(m_style.link));
    if (m_style.underline) map.insert(NSUnderlineStyleAttributeName, NSUnderlineStyleSingle);
    if (m_style.strikethrough) map.insert(NSStrikethroughStyleAttributeName, NSUnderlineStyleSingle);
    if (m_style.color) map.insert(NSForegroundColorAttributeName, QVariant::fromValue(m_style.color));
    if (m_style.background) map.insert(NSBackgroundColorAttributeName, QVariant::fromValue(m_style.background));
    if (m_style.paragraph) map.insert(NSParagraphStyleAttributeName, QVariant::fromValue(m_style.paragraph));
    return map;
  }

  void append(const QString &piece) {
    if (piece.isEmpty()) return;
    // Most pieces go on in the style of the one before: their attributes are not built again.
    if (!m_pendingStyle || !m_style.sameAttributes(*m_pendingStyle)) {
      const QVariantMap now = attributes();
      if (now != m_pendingAttributes) flush();
      m_pendingAttributes = now;
      m_pendingStyle = m_style;
    }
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
  std::vector<List> m_lists;
  QString m_pending;
  QVariantMap m_pendingAttributes;
  std::optional<Style> m_pendingStyle; // what m_pendingAttributes were built of
  static constexpr std::size_t kRecentStyles = 8;
  std::vector<std::pair<Style, QVariantMap>> m_recent;
  bool m_endsWithBlockBreak = false;
};

// The reader stops at a nesting deeper than it allows and drops everything after that point; the
// text is worth more than its markup then, so it is read again without tags.
htmlDocPtr parse(const QByteArray &utf8) {
  htmlParserCtxtPtr context = htmlNewParserCtxt();
  if (!context) return nullptr;
  htmlDocPtr doc =
      htmlCtxtReadMemory(context, utf8.constData(), static_cast<int>(utf8.size()), nullptr, "UTF-8", kImportOptions);
  const bool halted = context->disableSAX != 0;
  htmlFreeParserCtxt(context);
  if (!halted) return doc;
  if (doc) xmlFreeDoc(doc);
  static const QRegularExpression tags(QStringLiteral("<[^>]*>?"));
  const QByteArray flat = QString::fromUtf8(utf8).remove(tags).toUtf8();
  return htmlReadMemory(flat.constData(), static_cast<int>(flat.size()), nullptr, "UTF-8", kImportOptions);
}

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
  // UTF-8 when the options say so; else a byte-order mark, the document's declaration, UTF-8.
  QStringDecoder decoder = options.value(NSCharacterEncodingDocumentAttribute).toInt() == NSUTF8StringEncoding
                               ? QStringDecoder(QStringConverter::Utf8)
                               : QStringDecoder::decoderForHtml(data);
  if (!decoder.isValid()) decoder = QStringDecoder(QStringConverter::Utf8);
  const QString text = decoder.decode(data);
  if (documentAttributes) *documentAttributes = {{NSDocumentTypeDocumentAttribute, NSHTMLTextDocumentType}};
  if (text.isEmpty()) return std::make_shared<NSAttributedString>(QString());
  NSXMLRefuseExternalEntities();
  htmlDocPtr doc = parse(text.toUtf8());
  if (!doc) return fail(QStringLiteral("The data could not be read as HTML."));
  NSAttributedStringPtr result = Importer().run(doc->children);
  xmlFreeDoc(doc);
  return result;
}
