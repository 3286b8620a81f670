#pragma once
// Sharing one note through the share sheet: mail gets the note's HTML page (with the store's
// tell-a-friend table of its material, or of the course, as footer once fetched, else our logo
// row), print the same page, copy the bare note text; nothing else is offered. Setting the course
// and then the note starts the footer fetch, which the share never waits for.

#include "Controllers/Search/EDCourseShareController.h"

#include "Sharing/AEAnnotationHTMLGenerator.h"

#include <memory>
#include <optional>

class AEAnnotation;
class EDEnhancedCourse;

// The document of one annotation from the note templates; every text in it is escaped.
class EDAnnotationHTMLGenerator : public AEAnnotationHTMLGenerator {
public:
  // The print variant (email NO) has no quote and the print acknowledgement; without a footer
  // reference the logo row ends the page. Null when a template cannot be read.
  QString documentStringForAnnotation(const std::shared_ptr<AEAnnotationProtocol> &annotation, bool email,
                                      const QString &footerReference);
};

class EDNoteShareController : public EDShareController {
public:
  void setCourse(const std::shared_ptr<EDEnhancedCourse> &course);
  // After the course: the note's material is found through it.
  void setNote(const std::shared_ptr<AEAnnotation> &note);
  std::shared_ptr<AEAnnotation> note() const { return m_note.lock(); }
  std::shared_ptr<EDEnhancedCourse> course() const { return m_course.lock(); }
  const std::optional<quint64> &noteMaterialTarvidID() const { return m_noteMaterialTarvidID; }

  QStringList excludedActivityTypes() const override;
  QString stringForActivityType(const QString &activityType) override;
  QString subjectForActivityType(const QString &activityType) override;
  using EDShareController::subjectForActivityType;
  UIMarkupTextPrintFormatterPtr printFormatter() override;

  QString shareEmailTitle() const;
  QString shareHTML() const;
  QString sharePasteboardText() const;
  // Null while the store's page has not been fetched.
  QString footerHTML() const;
  quint64 tarvidIDToShare() const;

private:
  std::weak_ptr<AEAnnotation> m_note;
  std::weak_ptr<EDEnhancedCourse> m_course;
  std::optional<quint64> m_noteMaterialTarvidID;
};
using EDNoteShareControllerPtr = std::shared_ptr<EDNoteShareController>;
