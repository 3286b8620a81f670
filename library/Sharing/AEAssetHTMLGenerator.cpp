#include "Sharing/AEAssetHTMLGenerator.h"

#include "Sharing/AEAnnotationHTMLGenerator.h"

#include "AssetsEngine/AEAnnotation.h"
#include "Logging/QVLogger.h"
#include "Text/NSString+QVAdditions.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSLocalizedString.h"
#include "UIKit/NSAttributedString.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

namespace QV {

QString AEFillTemplateSlots(const QString &document, const QList<QPair<QString, QString>> &values) {
  QHash<QString, QString> byName;
  for (const auto &[slot, value] : values) byName.insert(slot, value);
  static const QLatin1String open("<!-- %%"), close("%% -->");
  QString out;
  out.reserve(document.size());
  qsizetype from = 0;
  for (qsizetype at = document.indexOf(open); at >= 0; at = document.indexOf(open, from)) {
    const qsizetype end = document.indexOf(close, at + open.size());
    if (end < 0) break;
    const qsizetype after = end + close.size();
    out += QStringView(document).mid(from, at - from);
    const auto found = byName.constFind(document.mid(at, after - at));
    if (found == byName.constEnd())
      out += QStringView(document).mid(at, after - at);
    else
      out += found.value();
    from = after;
  }
  out += QStringView(document).mid(from);
  return out;
}

} // namespace QV

namespace {

QString AEAssetHTML_text(const char *key) { return NSLocalizedString(QString::fromLatin1(key)); }

QString AEAssetHTML_upper(const char *key) {
  return QV::qv_uppercaseStringWithLocale(AEAssetHTML_text(key), NSLocale::currentLocale());
}

QString AEAssetHTML_slot(const char *name) { return QStringLiteral("<!-- %%") + QLatin1String(name) + "%% -->"; }

QString AEAssetHTML_escaped(const QString &text) { return text.isNull() ? QString() : text.toHtmlEscaped(); }

QString AEAssetHTML_longDate(const std::optional<NSDate> &date) {
  if (!date) return QString();
  NSDateFormatter formatter;
  formatter.setLocale(NSLocale::currentLocale());
  formatter.setDateStyle(NSDateFormatterLongStyle);
  formatter.setTimeStyle(NSDateFormatterNoStyle);
  return formatter.stringFromDate(*date);
}

// The place of the annotation in the store's page; null without a store link or a place.
QString AEAssetHTML_locationLink(const QString &storeURL, const QString &location) {
  if (storeURL.isNull()) return {};
  return QV::AEFillFormatTemplate(QStringLiteral("%@#%@"), {storeURL, location});
}

// Never leaves half a surrogate pair at the cut.
qsizetype AEAssetHTML_safeCut(const QString &text, qsizetype at) {
  if (at > 0 && at < text.size() && text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate()) return at - 1;
  return at;
}

} // namespace

// MARK: - Asset

QString AEAssetHTMLGenerator::templateStringForName(const QString &name) {
  const QString path = NSBundle::mainBundle()->pathForResource(name + QStringLiteral(".html"), QStringLiteral("tmpl"));
  if (path.isNull()) return {};
  QFile file(path);
  QString error;
  if (file.open(QIODevice::ReadOnly)) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(file.readAll());
    if (!decoder.hasError()) return text;
    error = QStringLiteral("not UTF-8");
  } else {
    error = file.errorString();
  }
  QVLog(QStringLiteral("Failed to load e-mail template {%@} -- %@"), path, error);
  return {};
}

QString AEAssetHTMLGenerator::styleSection() const {
  const QString path = NSBundle::mainBundle()->pathForResource(QStringLiteral("AEAssetShare"), QStringLiteral("css"));
  QFile file(path);
  if (path.isNull() || !file.open(QIODevice::ReadOnly)) {
    QVLog(QStringLiteral("Failed to load CSS at Path {%@}"), path);
    return {};
  }
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString css = decoder.decode(file.readAll());
  if (decoder.hasError()) {
    QVLog(QStringLiteral("Failed to load CSS at Path {%@}"), path);
    return {};
  }
  return QV::AEFillFormatTemplate(QStringLiteral("<style type=\"text/css\">%@</style>"), {css});
}

QString AEAssetHTMLGenerator::insertionHeaderSection() { return QStringLiteral("<p id=\"insertionheader\"><br/></p>"); }

QString AEAssetHTMLGenerator::bookInfoSection() {
  return AEUserPublishing::sharedInstance().bookInfoHTMLForStoreID(storeId, this);
}

QString AEAssetHTMLGenerator::disclaimerSection() {
  return QV::AEFillTemplateSlots(
      QStringLiteral("<div class=\"disclaimer\"><!-- %%NOTADDEDTOMAILLIST%% --></div>"),
      {{AEAssetHTML_slot("NOTADDEDTOMAILLIST"), AEAssetHTML_escaped(AEAssetHTML_text("Email_Not_Added_To_List"))}});
}

QString AEAssetHTMLGenerator::appsSection() {
  return QV::AEFillTemplateSlots(
      QStringLiteral("<div class=\"getapps\"><a class=\"gray\" href=\"<!-- %%PAGINETLINK%% -->\"><!-- %%PAGINET%% "
                     "--></a></div>"),
      {{AEAssetHTML_slot("PAGINETLINK"), AEAssetHTML_escaped(AEAssetHTML_text("Email_Get_Paginet_Link"))},
       {AEAssetHTML_slot("PAGINET"), AEAssetHTML_escaped(AEAssetHTML_text("Email_Get_Paginet"))}});
}

QString AEAssetHTMLGenerator::storeURL() {
  if (!dataSource) return {};
  const NSURL url = dataSource->storeURLForHTMLGenerator(*this);
  return url.isNil() ? QString() : url.absoluteString();
}

QString AEAssetHTMLGenerator::bookURL() const {
  return QV::AEFillFormatTemplate(QStringLiteral("paginet://bookid/%@"), {epubId});
}

NSURL AEAssetHTMLGenerator::userPublishingStoreURL(AEUserPublishing &, const QString &storeID) {
  if (!AEUserPublishing::isStoreItem(storeID) || !dataSource) return {};
  return dataSource->storeURLForHTMLGenerator(*this);
}

QString AEAssetHTMLGenerator::documentString() {
  const QString document = templateStringForName(QStringLiteral("AEAssetShare"));
  if (document.isNull()) return {};
  const bool inStore = !storeURL().isNull();
  const QString checkOut = AEAssetHTML_text(inStore ? "Email_Check_Out_Book_Store" : "Email_Check_Out_Book_No_Store");
  const QString style = styleSection();
  const QString bookInfo = bookInfoSection();
  return QV::AEFillTemplateSlots(document, {{AEAssetHTML_slot("CHECKOUTBOOK"), AEAssetHTML_escaped(checkOut)},
                                            {AEAssetHTML_slot("INSERTIONHEADER"), insertionHeaderSection()},
                                            {AEAssetHTML_slot("STYLESECTION"), style},
                                            {AEAssetHTML_slot("BOOKINFO"), bookInfo},
                                            {AEAssetHTML_slot("DISCLAIMERSECTION"), disclaimerSection()},
                                            {AEAssetHTML_slot("READINGDIRECTION"), AEAssetHTML_escaped(readingDirection)}});
}

// MARK: - One excerpt

std::shared_ptr<AEAnnotationProtocol> AESingleAnnotationHTMLGenerator::annotation() const {
  return annotations.empty() ? nullptr : annotations.back();
}

NSUInteger AESingleAnnotationHTMLGenerator::characterCountLimitforAnnotation(const AEAnnotationProtocol &annotation) const {
  if (!citationsAllowed) return 0;
  const NSUInteger n = NSUInteger(
      std::max(annotation.annotationSelectedText().size(), annotation.annotationRepresentativeText().size()));
  if (n < 4 * wordLimit) return n;
  QString text;
  if (const auto *stored = dynamic_cast<const AEAnnotation *>(&annotation)) {
    if (const auto attributed = stored->annotatedAttributedString()) text = attributed->string();
  } else {
    text = annotation.annotationSelectedText();
  }
  NSUInteger limitLength = 0;
  const NSUInteger words = QV::tokenCountWithEnumerationOptions(text, NSStringEnumerationByWords, wordLimit, &limitLength);
  return words < wordLimit ? NSUInteger(text.size()) : limitLength;
}

QString AESingleAnnotationHTMLGenerator::excerpt() {
  const auto last = annotation();
  const QString ellipsis = AEAssetHTML_text("Share_Truncation_Ellipsis");
  if (!last) return AEAssetHTML_escaped(ellipsis);
  const NSUInteger limit = characterCountLimitforAnnotation(*last);
  QString text = AEAnnotation::contextAwareSelectedTextFromAnnotation(*last);
  // Nothing of the book may be quoted: the truncation text stands alone.
  if (limit == 0 && !text.isEmpty()) text = ellipsis;
  else if (limit < NSUInteger(text.size()))
    text = QV::stringByTruncatingToLength(text, limit, NSStringEnumerationByWords, ellipsis);
  return QV::AEHTMLTextWithBreaks(text);
}

QString AESingleAnnotationHTMLGenerator::citationIncludingStoreURL(bool includeStoreURL) {
  if (!dataSource) return {};
  const auto citation = dataSource->HTMLGeneratorCitationForStoreURL(*this, includeStoreURL ? storeURL() : QString());
  if (!citation) return {};
  return QV::qv_stringByReplacingNewLinesWithHTMLBreaks(*citation);
}

QString AESingleAnnotationHTMLGenerator::chapterTitle() {
  const auto last = annotation();
  if (!last) return {};
  QString text = last->chapterTitle();
  if (text.isNull() && paginationDataSource) text = paginationDataSource->chapterTitleForAnnotation(*last);
  if (dynamic_cast<const AEAnnotation *>(last.get()) && !last->physicalPageNumber().isEmpty())
    text += QStringLiteral(", ") + QV::AEFillFormatTemplate(AEAssetHTML_text("Share_Physical_Page_Number"),
                                                            {last->physicalPageNumber()});
  const QString html = AEAssetHTML_escaped(text);
  const QString link = AEAssetHTML_locationLink(storeURL(), last->annotationLocation());
  if (link.isEmpty()) return html;
  return QV::AEFillFormatTemplate(QStringLiteral("<a href=\"%@\" class=\"chapter\">%@</a>"), {link.toHtmlEscaped(), html});
}

QString AESingleAnnotationHTMLGenerator::documentString() {
  const QString style = styleSection();
  const QString excerptFrom = AEAssetHTML_upper("Email_Excerpt_from");
  const QString quoted = excerpt();
  const QString bookInfo = bookInfoSection();
  const QString disclaimer = disclaimerSection();
  const QString citation = citationIncludingStoreURL(bookInfo.isNull());
  const QString document = templateStringForName(QStringLiteral("AEAnnotationShare"));
  if (document.isNull()) return {};
  return QV::AEFillTemplateSlots(document, {{AEAssetHTML_slot("STYLESECTION"), style},
                                            {AEAssetHTML_slot("INSERTIONHEADER"), insertionHeaderSection()},
                                            {AEAssetHTML_slot("EXCERPT"), quoted},
                                            {AEAssetHTML_slot("EXERPTFROM"), AEAssetHTML_escaped(excerptFrom)},
                                            {AEAssetHTML_slot("CITATION"), citation},
                                            {AEAssetHTML_slot("BOOKINFO"), bookInfo},
                                            {AEAssetHTML_slot("DISCLAIMERSECTION"), disclaimer},
                                            {AEAssetHTML_slot("READINGDIRECTION"), AEAssetHTML_escaped(readingDirection)}});
}

// MARK: - A list of annotations

QString AEAnnotationGroupHTMLGenerator::CSSClassForStyle(NSInteger style) {
  switch (style) {
  case 1: return QStringLiteral("green");
  case 2: return QStringLiteral("blue");
  case 4: return QStringLiteral("pink");
  case 5: return QStringLiteral("purple");
  default: return QStringLiteral("yellow");
  }
}

QString AEAnnotationGroupHTMLGenerator::htmlHighlightForString(const QString &html, NSInteger style, bool isUnderline) {
  if (isUnderline)
    return QV::AEFillFormatTemplate(QStringLiteral("<span class=\"underline\"><span style=\"color:black;\">%@</span></span>"),
                                    {html});
  return QV::AEFillFormatTemplate(QStringLiteral("<span class=\"%@\">%@</span>"), {CSSClassForStyle(style), html});
}

QString AEAnnotationGroupHTMLGenerator::bookTitleSection() {
  const QString store = storeURL();
  if (store.isEmpty()) return AEAssetHTML_escaped(title);
  return QV::AEFillTemplateSlots(
      QStringLiteral("<a class=\"booktitle\" href=\"<!-- %%STOREURL%% -->\"><!-- %%BOOKTITLE%% --></a>"),
      {{AEAssetHTML_slot("STOREURL"), store.toHtmlEscaped()}, {AEAssetHTML_slot("BOOKTITLE"), AEAssetHTML_escaped(title)}});
}

QString AEAnnotationGroupHTMLGenerator::chapterTitleForAnnotation(const AEAnnotationProtocol &annotation) const {
  QStringList parts;
  QString chapter = annotation.chapterTitle();
  if (chapter.isEmpty() && paginationDataSource) chapter = paginationDataSource->chapterTitleForAnnotation(annotation);
  parts << chapter;
  if (!annotation.physicalPageNumber().isEmpty())
    parts << QV::AEFillFormatTemplate(AEAssetHTML_text("Share_Physical_Page_Number"), {annotation.physicalPageNumber()});
  parts.removeAll(QString());
  parts.removeAll(QStringLiteral(""));
  return parts.join(QStringLiteral(", "));
}

QString AEAnnotationGroupHTMLGenerator::htmlAnnotatedStringForAnnotation(const AEAnnotationProtocol &annotation) {
  const NSUInteger limit = characterCountLimitforAnnotation(annotation);
  const auto attributed = AEAnnotation::annotatedAttributedStringForAnnotation(annotation, limit);
  if (!attributed) return {};
  QString plain = attributed->string();
  QString tail;
  NSRange styled = NSNotFoundRange();
  QVariant styleValue;
  attributed->enumerateAttributeInRange(kAEAnnotationStyleAttributeName, NSMakeRange(0, attributed->length()), 0,
                                        [&](const QVariant &value, NSRange range, bool *stop) {
                                          if (!value.isValid()) return;
                                          styled = range;
                                          styleValue = value;
                                          *stop = true;
                                        });
  if (limit < NSUInteger(plain.size())) {
    plain.truncate(AEAssetHTML_safeCut(plain, qsizetype(limit)));
    tail = AEAssetHTML_text("Share_Truncation_Ellipsis");
  }
  QString html;
  if (styled.location != NSNotFound && styled.location < NSUInteger(plain.size())) {
    const qsizetype at = qsizetype(styled.location);
    const qsizetype length = std::min<qsizetype>(qsizetype(styled.length), plain.size() - at);
    html = plain.left(at).toHtmlEscaped() +
           htmlHighlightForString(plain.mid(at, length).toHtmlEscaped(), styleValue.toLongLong(),
                                  annotation.annotationIsUnderline()) +
           plain.mid(at + length).toHtmlEscaped();
  } else {
    html = plain.toHtmlEscaped();
  }
  html += tail.toHtmlEscaped();
  const QString link = AEAssetHTML_locationLink(storeURL(), annotation.annotationLocation());
  if (!link.isEmpty())
    html = QV::AEFillFormatTemplate(QStringLiteral("<a href=\"%@\" class=\"annotationrepresentativetext\">%@</a>"),
                                    {link.toHtmlEscaped(), html});
  return QV::qv_stringByReplacingNewLinesWithHTMLBreaks(html);
}

QString AEAnnotationGroupHTMLGenerator::headBody() {
  const QString style = styleSection();
  const QString notesFrom = AEAssetHTML_upper("Email_Notes_From");
  const QString document = templateStringForName(QStringLiteral("AEAnnotationGroupShare_head"));
  if (document.isNull()) return {};
  return QV::AEFillTemplateSlots(document, {{AEAssetHTML_slot("STYLESECTION"), style},
                                            {AEAssetHTML_slot("INSERTIONHEADER"), insertionHeaderSection()},
                                            {AEAssetHTML_slot("NOTESFROM"), AEAssetHTML_escaped(notesFrom)},
                                            {AEAssetHTML_slot("BOOKTITLE"), bookTitleSection()},
                                            {AEAssetHTML_slot("AUTHOR"), AEAssetHTML_escaped(author)},
                                            {AEAssetHTML_slot("READINGDIRECTION"), AEAssetHTML_escaped(readingDirection)}});
}

QString AEAnnotationGroupHTMLGenerator::annotationsBody() {
  if (annotations.empty()) return {};
  const QString row = templateStringForName(QStringLiteral("AEAnnotationGroupShare_annotation"));
  if (row.isNull()) return {};
  QStringList rows;
  for (const auto &annotation : annotations) {
    if (!annotation || (!citationsAllowed && annotation->annotationNote().isEmpty())) continue;
    QString chapter = chapterTitleForAnnotation(*annotation);
    if (chapter.isEmpty()) chapter = AEAssetHTML_text("Bookmark_NoTitle");
    QString date = AEAssetHTML_escaped(AEAssetHTML_longDate(annotation->annotationCreationDate()));
    QString excerptHTML;
    if (citationsAllowed)
      excerptHTML = htmlAnnotatedStringForAnnotation(*annotation);
    else
      date = htmlHighlightForString(date, annotation->annotationStyle(), annotation->annotationIsUnderline());
    rows << QV::AEFillTemplateSlots(row, {{AEAssetHTML_slot("ANNOTATIONCHAPTER"), AEAssetHTML_escaped(chapter)},
                                          {AEAssetHTML_slot("ANNOTATIONDATE"), date},
                                          {AEAssetHTML_slot("ANNOTATIONNOTE"),
                                           QV::AEHTMLTextWithBreaks(annotation->annotationNote())},
                                          {AEAssetHTML_slot("ANNOTATIONREPRESENTATIVETEXT"), excerptHTML}});
  }
  return rows.join(u'\n');
}

QString AEAnnotationGroupHTMLGenerator::tailBody() {
  const QString label = AEAssetHTML_upper("Email_All_Excerpts_from");
  QString bookInfo, citation;
  if (forPrint) {
    citation = citationIncludingStoreURL(false);
  } else {
    bookInfo = bookInfoSection();
    citation = citationIncludingStoreURL(bookInfo.isNull());
  }
  const QString document = templateStringForName(QStringLiteral("AEAnnotationGroupShare_tail"));
  if (document.isNull()) return {};
  return QV::AEFillTemplateSlots(document, {{AEAssetHTML_slot("ALLEXCERPTSFROM"), AEAssetHTML_escaped(label)},
                                            {AEAssetHTML_slot("BOOKINFO"), bookInfo},
                                            {AEAssetHTML_slot("CITATION"), citation}});
}

QString AEAnnotationGroupHTMLGenerator::documentString() {
  const QString head = headBody();
  const QString body = annotationsBody();
  const QString tail = tailBody();
  if (head.isNull() || tail.isNull()) return {};
  return head + u'\n' + body + u'\n' + tail;
}
