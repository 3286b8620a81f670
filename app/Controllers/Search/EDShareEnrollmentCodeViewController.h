#pragma once
// A teacher's course shared with its add-to-shelf link (the enrolment code), through the share
// sheet: the course texts with that link, no print and no Weibo. Despite its name it is no view
// controller. It starts no tell-a-friend fetch; it mails a body only when one is already kept for
// the course's external identifier.

#include "Controllers/Search/EDCourseShareController.h"
#include "Teacher/LMRCourse.h"

class EDShareEnrollmentCodeViewController : public EDCourseTextShareController {
public:
  const LMRCoursePtr &course() const { return m_course; }
  void setCourse(const LMRCoursePtr &course) { m_course = course; }

  QStringList excludedActivityTypes() const override;
  // The add-to-shelf link.
  QString courseShareURL() const override;

protected:
  QString shareShortName() const override;
  QString shareLongName() const override;
  QString shareInstitutionName() const override;
  QString sendwispURLText() const override;
  quint64 tellAFriendID() const override;

private:
  LMRCoursePtr m_course;
};
