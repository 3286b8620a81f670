// The rich text written as the HTML fragment the teacher web API stores: strong, em, three styled
// spans, links, line breaks and lists, read back by the HTML conversion.

#include "Controllers/Teacher/RichText/LMRRichTextView.h"

#include "Controllers/Courses/NSMutableAttributedString+LMRAdditions.h"
#include "Foundation/NSAttributedString.h"

#include <utility>

namespace {

const QString kBoldFontName = QStringLiteral(".HelveticaNeueInterface-MediumP4");

bool isLineBreak(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString escapedText(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (isLineBreak(c))
      out += QLatin1String("<br>");
    else if (c == u'&')
      out += QLatin1String("&amp;");
    else if (c == u'<')
      out += QLatin1String("&lt;");
    else if (c == u'>')
      out += QLatin1String("&gt;");
    else
      out += c;
  }
  return out;
}

// Inside an attribute value the quotes are escaped too, so a URL cannot end the attribute.
QString escapedAttribute(const QString &text) {
  QString out = text.toHtmlEscaped();
  out.replace(u'\'', QLatin1String("&#39;"));
  return out;
}

bool isBold(const QVariant &value) {
  const UIFontPtr font = value.value<UIFontPtr>();
  return font && (font->fontName() == kBoldFontName || font->qFont().bold());
}

// The opening and closing texts of a run's attributes.
std::pair<QString, QString> elementsFor(const QVariantMap &attributes) {
  QString opening, closing;
  auto wrap = [&](const QString &open, const QString &close) {
    opening += open;
    closing.prepend(close);
  };
  const NSURL link = LMR::linkURL(attributes.value(NSLinkAttributeName));
  if (!link.isNil() && LMR::isKeptLink(link)) {
    const QString url = escapedAttribute(link.absoluteString());
    wrap(QStringLiteral("<a href= \"%1\" target= \"_blank \" data-mce-href= \"%1\">").arg(url),
         QStringLiteral("</a>"));
  }
  if (isBold(attributes.value(NSFontAttributeName))) wrap(QStringLiteral("<strong>"), QStringLiteral("</strong>"));
  if (attributes.contains(NSObliquenessAttributeName)) wrap(QStringLiteral("<em>"), QStringLiteral("</em>"));
  if (attributes.contains(NSUnderlineStyleAttributeName))
    wrap(QStringLiteral("<span style=\"text-decoration: underline;\">"), QStringLiteral("</span>"));
  if (attributes.contains(NSStrikethroughStyleAttributeName))
    wrap(QStringLiteral("<span style=\"text-decoration: line-through;\">"), QStringLiteral("</span>"));
  if (attributes.contains(NSBackgroundColorAttributeName))
    wrap(QStringLiteral("<span style=\"background-color: yellow;\">"), QStringLiteral("</span>"));
  return {opening, closing};
}

} // namespace

QString LMRRichTextView::htmlFromAttributesWithRange(const QVariantMap &attributes, NSRange range,
                                                     const NSAttributedString &text) {
  const auto [opening, closing] = elementsFor(attributes);
  return opening + escapedText(text.string().mid(qsizetype(range.location), qsizetype(range.length))) + closing;
}

QString LMRRichTextView::htmlStringFromAttributedString(const NSAttributedString &text) {
  QString out;
  // Neighbouring runs that write the same elements (their fonts or colours differ only in what the
  // vocabulary does not say) are written as one.
  auto writeRuns = [&out, &text](NSRange range) {
    if (range.length == 0) return;
    std::pair<QString, QString> elements;
    QVariantMap written; // the attributes `elements` were made of
    NSRange stretch{range.location, 0};
    auto flush = [&] {
      if (stretch.length == 0) return;
      out += elements.first +
             escapedText(text.string().mid(qsizetype(stretch.location), qsizetype(stretch.length))) +
             elements.second;
    };
    forEachRunIn(text, range, [&](const QVariantMap &attributes, NSRange run) {
      // Runs of one style share their attributes: the same map writes the same elements.
      if (stretch.length > 0 && attributes.isSharedWith(written)) {
        stretch.length += run.length;
        return true;
      }
      written = attributes;
      auto now = elementsFor(attributes);
      if (stretch.length > 0 && now == elements) {
        stretch.length += run.length;
        return true;
      }
      flush();
      elements = std::move(now);
      stretch = run;
      return true;
    });
    flush();
  };
  enum class Open { None, Bullets, Numbers } open = Open::None;
  auto close = [&] {
    if (open == Open::Bullets) out += QLatin1String("</ul>");
    if (open == Open::Numbers) out += QLatin1String("</ol>");
    open = Open::None;
  };
  NSUInteger stretch = 0; // where the ordinary text not yet written begins
  NSUInteger at = 0;
  while (at < text.length()) {
    const NSRange paragraph = paragraphRangeAt(text, at);
    at = NSMaxRange(paragraph);
    if (!isRangeAListItem(text, paragraph)) {
      close();
      continue;
    }
    const QString body = text.string().mid(qsizetype(paragraph.location), qsizetype(paragraph.length));
    if (open == Open::None) writeRuns({stretch, paragraph.location - stretch});
    const Open kind = numberForListItem(body) > 0 ? Open::Numbers : Open::Bullets;
    if (kind != open) {
      close();
      out += kind == Open::Numbers ? QLatin1String("<ol>") : QLatin1String("<ul>");
      open = kind;
    }
    const NSUInteger marker = markerLength(body);
    NSUInteger length = paragraph.length - marker;
    if (body.endsWith(u'\n')) --length;
    if (body.endsWith(QLatin1String("\r\n"))) --length;
    out += QLatin1String("<li>");
    writeRuns({paragraph.location + marker, length});
    out += QLatin1String("</li>");
    stretch = at;
  }
  if (open == Open::None) writeRuns({stretch, text.length() - stretch});
  close();
  return out;
}
