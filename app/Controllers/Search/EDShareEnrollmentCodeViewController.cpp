#include "Controllers/Search/EDShareEnrollmentCodeViewController.h"

#include "Teacher/LMRInstitution.h"

#include "UIKit/UIActivity.h"

QStringList EDShareEnrollmentCodeViewController::excludedActivityTypes() const {
  return {UIActivityTypeAddToReadingList, UIActivityTypeAssignToContact, UIActivityTypePostToFlickr,
          UIActivityTypePostToTencentWeibo, UIActivityTypePostToVimeo,     UIActivityTypePostToWeibo,
          UIActivityTypePrint,              UIActivityTypeSaveToCameraRoll};
}

QString EDShareEnrollmentCodeViewController::courseShareURL() const {
  return m_course ? m_course->addToShelfUrl() : QString();
}
QString EDShareEnrollmentCodeViewController::shareShortName() const {
  return m_course ? m_course->shortName() : QString();
}
QString EDShareEnrollmentCodeViewController::shareLongName() const {
  return m_course ? m_course->longName() : QString();
}
QString EDShareEnrollmentCodeViewController::shareInstitutionName() const {
  const auto institution = m_course ? m_course->institution() : nullptr;
  return institution ? institution->name() : QString();
}
QString EDShareEnrollmentCodeViewController::sendwispURLText() const { return courseShareURL(); }

quint64 EDShareEnrollmentCodeViewController::tellAFriendID() const {
  // A non-numeric identifier is item 0: nothing is kept for it.
  return m_course ? m_course->externalId().toULongLong() : 0;
}
