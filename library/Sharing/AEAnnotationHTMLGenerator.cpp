#include "Sharing/AEAnnotationHTMLGenerator.h"

#include "Categories/NSData+QVAdditions.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIImage.h"

#include <QFile>
#include <QStringDecoder>

namespace QV {

void AEReplaceTemplatePlaceholder(QString &document, const QString &slot, const QString &value) {
  document.replace(slot, value.isEmpty() ? QString() : value);
}

QString AEFillFormatTemplate(const QString &format, const QStringList &values) {
  QString out;
  out.reserve(format.size());
  qsizetype next = 0, from = 0;
  for (qsizetype at = format.indexOf(QLatin1String("%@")); at >= 0; at = format.indexOf(QLatin1String("%@"), from)) {
    out += QStringView(format).mid(from, at - from);
    if (next < values.size()) out += values[next];
    ++next;
    from = at + 2;
  }
  out += QStringView(format).mid(from);
  return out;
}

QString qv_stringByReplacingNewLinesWithHTMLBreaks(const QString &text) {
  if (text.isNull()) return {};
  QString copy = text;
  return copy.replace(u'\n', QLatin1String("<br>\n"));
}

QString AEHTMLTextWithBreaks(const QString &text) {
  if (text.isNull()) return {};
  return qv_stringByReplacingNewLinesWithHTMLBreaks(text.toHtmlEscaped());
}

QString base64ImageNamed(const QString &name) {
  const UIImagePtr image = UIImage::imageNamed(name);
  return QStringLiteral("data:image/png;base64,") +
         (image ? base64Encoding(UIImagePNGRepresentation(image)) : QString());
}

} // namespace QV

namespace {

QString AEAnnotationHTML_text(const char *key) { return NSLocalizedString(QString::fromLatin1(key)); }

QString AEAnnotationHTML_longDate(const std::optional<NSDate> &date) {
  if (!date) return QString();
  NSDateFormatter formatter;
  formatter.setDateStyle(NSDateFormatterLongStyle);
  formatter.setTimeStyle(NSDateFormatterNoStyle);
  return formatter.stringFromDate(*date);
}

QString AEAnnotationHTML_withTail(const QString &value, const char *tail) {
  return value.isEmpty() ? QString() : value + QLatin1String(tail);
}

} // namespace

QString AEAnnotationHTMLGenerator::formatTemplateNamed(const QString &name) const {
  QFile file(NSBundle::mainBundle()->pathForResource(name, QStringLiteral("html")));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString format = decoder.decode(file.readAll());
  return decoder.hasError() ? QString() : format;
}

QString AEAnnotationHTMLGenerator::inlineTopSeparator() {
  return QV::AEFillFormatTemplate(
      QStringLiteral("<td colspan=\"2\" height=\"15\" align=\"center\"><img src=\"%@\" width=\"508\" height=\"15\" "
                     "id=\"separator\"></td>"),
      {QV::base64ImageNamed(QStringLiteral("gray-line-with-diddlydo.png"))});
}

QString AEAnnotationHTMLGenerator::inlineBottomSeparator() {
  return QV::AEFillFormatTemplate(
      QStringLiteral("<td colspan=\"2\" height=\"30\" align=\"center\"><img src=\"%@\" width=\"508\" height=\"15\" "
                     "id=\"separator\" style=\"margin: 25px 0px;\"></td>"),
      {QV::base64ImageNamed(QStringLiteral("gray-line.png"))});
}

QString AEAnnotationHTMLGenerator::inlineLogoRow(const QString &acknowledgement) {
  return QV::AEFillFormatTemplate(
      QStringLiteral("<tr><td colspan=\"2\" align=\"center\"><img src=\"%@\" width=\"32\" height=\"36\" "
                     "alt=\"%@\"></td></tr>"),
      {QV::base64ImageNamed(QStringLiteral("HTML-ZelvarLogo.png")), acknowledgement.toHtmlEscaped()});
}

QString AEAnnotationHTMLGenerator::documentString() {
  const QString header = formatTemplateNamed(QStringLiteral("email_header"));
  const QString footer = formatTemplateNamed(QStringLiteral("email_footer"));
  const QString highlight = formatTemplateNamed(QStringLiteral("email_highlight"));
  if (header.isNull() || footer.isNull() || highlight.isNull()) return {};

  QString topSeparator, bottomSeparator, logoRow;
  if (useInlineImages) {
    topSeparator = inlineTopSeparator();
    bottomSeparator = inlineBottomSeparator();
    logoRow = inlineLogoRow(AEAnnotationHTML_text("Print_Acknowledgement"));
  } else {
    topSeparator = QStringLiteral(
        "<td colspan=\"2\" height=\"15\" align=\"center\"><hr color=\"#eeeeee\" width=\"75%\" "
        "style:\"-webkit-gradient(linear, 0 0, 100% 100%, from(white), to(black)\"  id=\"separator\"></td>");
    bottomSeparator = QStringLiteral(
        "<td colspan=\"2\" height=\"15\" align=\"center\" style=\"padding: 15px 0px;\"><hr color=\"#eeeeee\" "
        "width=\"75%\"  style:\"-webkit-gradient(linear, 0 0, 100% 100%, from(white), to(black);\"  "
        "id=\"separator\"></td>");
  }

  QStringList parts;
  parts << QV::AEFillFormatTemplate(header, {QV::AEHTMLTextWithBreaks(AEAnnotationHTML_text("Email_Highlights_And_Notes_From")),
                                             QV::AEHTMLTextWithBreaks(title), QV::AEHTMLTextWithBreaks(author),
                                             topSeparator});
  const NSUInteger count = delegate ? delegate->annotationHTMLGeneratorNumberOfAnnotations() : 0;
  for (NSUInteger i = 0; i < count; ++i) {
    const auto annotation = delegate->annotationHTMLGeneratorAnnotationAtIndex(i);
    // Highlights with a note, an empty one included.
    if (!annotation || annotation->annotationType() != 2 || annotation->annotationNote().isNull()) continue;
    QString chapter = delegate->annotationHTMLGeneratorChapterTitleForAnnotation(*annotation);
    if (chapter.isEmpty()) chapter = AEAnnotationHTML_text("Bookmark_NoTitle");
    parts << QV::AEFillFormatTemplate(
        highlight, {QStringLiteral("date"),
                    highlightCSSForAnnotationStyle(annotation->annotationStyle(), annotation->annotationIsUnderline()),
                    QStringLiteral("auto"), QV::AEHTMLTextWithBreaks(AEAnnotationHTML_longDate(annotation->annotationCreationDate())),
                    QV::AEHTMLTextWithBreaks(chapter), QV::AEHTMLTextWithBreaks(annotation->annotationNote())});
  }
  QString format = delegate ? delegate->annotationHTMLGeneratorBookFormatString() : QString();
  if (format.isNull()) format = QStringLiteral("ePub.");
  parts << QV::AEFillFormatTemplate(
      footer, {bottomSeparator, QV::AEHTMLTextWithBreaks(sortAuthor), QV::AEHTMLTextWithBreaks(title),
               QV::AEHTMLTextWithBreaks(AEAnnotationHTML_withTail(publisherLocation, ", ")),
               QV::AEHTMLTextWithBreaks(AEAnnotationHTML_withTail(publisherName, ", ")),
               QV::AEHTMLTextWithBreaks(AEAnnotationHTML_withTail(publisherYear, ". ")), QV::AEHTMLTextWithBreaks(format),
               bottomSeparator, logoRow});
  return parts.join(u'\n');
}

QString AEAnnotationHTMLGenerator::highlightCSSForAnnotationStyle(NSInteger style, bool underline) {
  if (underline) return QStringLiteral("text-decoration:underline;");
  switch (style) {
  case 1:
    return QStringLiteral("background-color:#dff89b; background: -webkit-gradient(linear, left top, left bottom, "
                          "from(rgba(217,247,143,.5)), color-stop(45%, rgba(187,242,67,.75)), "
                          "to(rgba(203,243,104,.75)));");
  case 2:
    return QStringLiteral("background-color: #cae1fe; background: -webkit-gradient(linear, left top, left bottom, "
                          "from(rgba(163,200,233,.7)), color-stop(25%, rgba(204,226,255,1)), "
                          "to(rgba(179,209,253,1)));");
  case 3:
    return QStringLiteral("background-color:#fff19f; background:-webkit-gradient(linear, left top, left bottom, "
                          "from(rgba(255,240,110,1)), color-stop(65%, rgba(255,241,154,.75)), "
                          "to(rgba(255,240,120,1)));");
  case 4:
    return QStringLiteral("background-color:#ffcee7; background: -webkit-gradient(linear, left top, left bottom, "
                          "from(rgba(255,163,207,.2)), color-stop(25%, rgba(255,179,216,.75)), "
                          "to(rgba(255,163,207,.2)));");
  case 5:
    return QStringLiteral("background-color:#ebcdfb; background: -webkit-gradient(linear, left top, left bottom, "
                          "from(rgba(236,206,251,1)), color-stop(85%, rgba(227,180,250,.3)), "
                          "to(rgba(224,168,248,.5)));");
  default: return QStringLiteral("background-color:none;");
  }
}

QString AEAnnotationHTMLGenerator::cleanString(const QString &value) {
  if (value.isEmpty()) return value;
  const QString ellipsis = AEAnnotationHTML_text("Email_Ellipsis");
  QString copy = value;
  if (!copy.back().isPunct()) copy += ellipsis;
  const QChar first = copy.front();
  if (!first.isUpper() && first.category() != QChar::Letter_Titlecase) copy.prepend(ellipsis);
  return copy;
}
