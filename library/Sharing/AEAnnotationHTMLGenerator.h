#pragma once
// Mail and print HTML of a book's or course's highlights and notes, from the bundle's format
// templates "email_header" (4 values), "email_highlight" (6) and "email_footer" (9). Every text
// put in (titles, names, chapters, dates, notes) is HTML-escaped, its line breaks then kept as
// "<br>"; each template is filled in one pass, so a "%@" inside a value is never expanded. The
// template helpers below serve the other share documents too.

#include "AssetsEngine/AEAnnotationProtocol.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace QV {
// Every occurrence of the slot ("<!-- %%NAME%% -->") replaced by the value; nil or empty removes it.
void AEReplaceTemplatePlaceholder(QString &document, const QString &slot, const QString &value);
// Each "%@" of the format takes the next value, in one pass; missing values leave "".
QString AEFillFormatTemplate(const QString &format, const QStringList &values);
// Every "\n" becomes "<br>\n"; nil stays nil.
QString qv_stringByReplacingNewLinesWithHTMLBreaks(const QString &text);
// Text made safe for HTML, its line breaks kept.
QString AEHTMLTextWithBreaks(const QString &text);
// "data:image/png;base64,…" of the bundle image's PNG; without the image, no payload.
QString base64ImageNamed(const QString &name);
} // namespace QV

class AEAnnotationHTMLGeneratorDelegate {
public:
  virtual ~AEAnnotationHTMLGeneratorDelegate() = default;
  virtual NSUInteger annotationHTMLGeneratorNumberOfAnnotations() = 0;
  virtual std::shared_ptr<AEAnnotationProtocol> annotationHTMLGeneratorAnnotationAtIndex(NSUInteger index) = 0;
  virtual QString annotationHTMLGeneratorChapterTitleForAnnotation(const AEAnnotationProtocol &annotation) = 0;
  // Optional: the book's format in the citation; null for the default.
  virtual QString annotationHTMLGeneratorBookFormatString() { return {}; }
};

class AEAnnotationHTMLGenerator {
public:
  virtual ~AEAnnotationHTMLGenerator() = default;

  QString title, author, sortAuthor, publisherLocation, publisherName, publisherYear;
  // Not held.
  AEAnnotationHTMLGeneratorDelegate *delegate = nullptr;
  // Separators and the logo as inline PNGs instead of plain rules.
  bool useInlineImages = false;

  // Header, the highlights with notes, footer; null when a template cannot be read.
  virtual QString documentString();

  static QString highlightCSSForAnnotationStyle(NSInteger style, bool underline = false);
  static QString replaceNewlines(const QString &text) { return QV::qv_stringByReplacingNewLinesWithHTMLBreaks(text); }
  static QString cleanString(const QString &text);

protected:
  // The rules and the logo row as inline PNGs.
  static QString inlineTopSeparator();
  static QString inlineBottomSeparator();
  static QString inlineLogoRow(const QString &acknowledgement);
  // The bundle's format template of that name ("html"), null when it cannot be read.
  virtual QString formatTemplateNamed(const QString &name) const;
};
