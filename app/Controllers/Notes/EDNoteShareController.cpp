#include "Controllers/Notes/EDNoteShareController.h"

#include "Controllers/Search/EDTellAFriendHTMLGenerator.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterial.h"
#include "Shell/Categories/NSString+EDAdditions.h"

#include "AssetsEngine/AEAnnotation.h"

#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "UIKit/UIActivity.h"

namespace {
QString EDNoteShare_text(const char *key) { return NSLocalizedString(QString::fromLatin1(key)); }
QString EDNoteShare_orEmpty(const QString &value) { return value.isNull() ? QStringLiteral("") : value; }
} // namespace

// MARK: - The document

QString EDAnnotationHTMLGenerator::documentStringForAnnotation(const std::shared_ptr<AEAnnotationProtocol> &annotation,
                                                               bool email, const QString &footerReference) {
  const QStringList languages = NSLocale::preferredLanguages();
  const bool rtl = !languages.isEmpty() &&
                   NSLocale::characterDirectionForLanguage(languages.first()) == NSLocaleLanguageDirectionRightToLeft;
  const QString header = formatTemplateNamed(QStringLiteral("email_header"));
  const QString notePart =
      formatTemplateNamed(rtl ? QStringLiteral("email_highlighted_note_rtl") : QStringLiteral("email_highlighted_note"));
  const QString footer = formatTemplateNamed(QStringLiteral("email_footer"));
  if (header.isNull() || notePart.isNull() || footer.isNull()) return {};

  const QString separatorA = inlineTopSeparator();
  const QString separatorB = inlineBottomSeparator();
  const QString reference = footerReference.isNull()
                                ? inlineLogoRow(EDNoteShare_text(email ? "Email_SentFromLumora" : "Print_Acknowledgement"))
                                : footerReference;
  QStringList parts;
  parts << QV::AEFillFormatTemplate(header, {QV::AEHTMLTextWithBreaks(EDNoteShare_text("Email_Highlights_And_Notes_From")),
                                             EDNoteShare_orEmpty(QV::AEHTMLTextWithBreaks(title)),
                                             EDNoteShare_orEmpty(QV::AEHTMLTextWithBreaks(author)), separatorA});
  if (annotation) {
    QString date;
    if (const auto created = annotation->annotationCreationDate()) {
      NSDateFormatter formatter;
      formatter.setDateStyle(NSDateFormatterLongStyle);
      formatter.setTimeStyle(NSDateFormatterNoStyle);
      date = formatter.stringFromDate(*created);
    }
    const QString quote = email ? ED::substringWithMaximumWordCount(annotation->annotationSelectedText(), 200) : QString();
    parts << QV::AEFillFormatTemplate(notePart, {QStringLiteral("date"), QStringLiteral("auto"),
                                                 EDNoteShare_orEmpty(QV::AEHTMLTextWithBreaks(date)),
                                                 highlightCSSForAnnotationStyle(annotation->annotationStyle()),
                                                 EDNoteShare_orEmpty(QV::AEHTMLTextWithBreaks(quote)),
                                                 EDNoteShare_orEmpty(QV::AEHTMLTextWithBreaks(annotation->annotationNote()))});
  }
  parts << QV::AEFillFormatTemplate(footer, {separatorB, EDNoteShare_orEmpty(QV::AEHTMLTextWithBreaks(publisherLocation)),
                                             EDNoteShare_orEmpty(QV::AEHTMLTextWithBreaks(publisherName)),
                                             EDNoteShare_orEmpty(QV::AEHTMLTextWithBreaks(title)), QStringLiteral(""),
                                             QStringLiteral(""), QStringLiteral(""), separatorB, reference});
  return parts.join(u'\n');
}

// MARK: - The share controller

void EDNoteShareController::setCourse(const std::shared_ptr<EDEnhancedCourse> &course) {
  if (course == m_course.lock()) return;
  m_course = course;
  if (course && course->tarvidID() != 0)
    EDTellAFriendHTMLGenerator::sharedInstance()->generateHTMLWithTarvidID(course->tarvidID());
}

void EDNoteShareController::setNote(const std::shared_ptr<AEAnnotation> &note) {
  if (note == m_note.lock()) return;
  m_note = note;
  m_noteMaterialTarvidID.reset();
  if (!note) return;
  const auto c = course();
  const auto material = c ? c->materialForAnnotation(*note) : nullptr;
  if (material && material->tarvidID() != 0) {
    m_noteMaterialTarvidID = material->tarvidID();
    EDTellAFriendHTMLGenerator::sharedInstance()->generateHTMLWithTarvidID(*m_noteMaterialTarvidID);
  }
}

QStringList EDNoteShareController::excludedActivityTypes() const {
  return {UIActivityTypeAddToReadingList, UIActivityTypeSendwisp,        UIActivityTypeAssignToContact,
          UIActivityTypeMessage,          UIActivityTypePostToFacebook,  UIActivityTypePostToFlickr,
          UIActivityTypePostToTencentWeibo, UIActivityTypePostToTwitter, UIActivityTypePostToVimeo,
          UIActivityTypePostToWeibo,      UIActivityTypeSaveToCameraRoll};
}

QString EDNoteShareController::stringForActivityType(const QString &activityType) {
  if (activityType == UIActivityTypeMail) return shareHTML();
  if (activityType == UIActivityTypeCopyToPasteboard) return sharePasteboardText();
  return {};
}

QString EDNoteShareController::subjectForActivityType(const QString &activityType) {
  return activityType == UIActivityTypeMail ? shareEmailTitle() : QString();
}

UIMarkupTextPrintFormatterPtr EDNoteShareController::printFormatter() {
  return std::make_shared<UIMarkupTextPrintFormatter>(shareHTML());
}

QString EDNoteShareController::shareEmailTitle() const {
  const auto c = course();
  return NSStringWithFormat(EDNoteShare_text("Email_Subject"), c ? c->longName() : QString(), c ? c->institutionName() : QString());
}

QString EDNoteShareController::shareHTML() const {
  EDAnnotationHTMLGenerator generator;
  if (const auto c = course()) {
    generator.title = c->longName();
    generator.publisherName = c->institutionName();
    generator.publisherLocation = c->shortName();
  }
  return generator.documentStringForAnnotation(note(), true, footerHTML());
}

QString EDNoteShareController::sharePasteboardText() const {
  const auto n = note();
  if (!n || n->annotationNote().isEmpty()) return {};
  return n->annotationNote();
}

QString EDNoteShareController::footerHTML() const {
  const quint64 id = tarvidIDToShare();
  return id ? EDTellAFriendHTMLGenerator::sharedInstance()->HTMLForTarvidID(id) : QString();
}

quint64 EDNoteShareController::tarvidIDToShare() const {
  if (m_noteMaterialTarvidID) return *m_noteMaterialTarvidID;
  const auto c = course();
  return c ? c->tarvidID() : 0;
}
