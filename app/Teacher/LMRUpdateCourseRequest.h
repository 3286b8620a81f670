#pragma once
// The body of updating a course's settings: the course without its content, with its owner's and
// teachers' identifiers and the institution as a plain value. Sent to `serviceURL`.

#include "LMRCourse.h"

class LMRUpdateCourseRequest;
using LMRUpdateCourseRequestPtr = std::shared_ptr<LMRUpdateCourseRequest>;

class LMRUpdateCourseRequest : public LMRCourse {
  LMR_MODEL_OBJECT(LMRUpdateCourseRequest)
public:
  LMRUpdateCourseRequest() = default;
  static LMRUpdateCourseRequestPtr initWithCourse(const LMRCoursePtr &course, const QString &serviceURL);

  LMR_TEXT_PROPERTY(serviceURL, ServiceURL)
  LMR_TEXT_PROPERTY(courseTeacher, CourseTeacher)
  QStringList contributors() const { return valueForKey(QStringLiteral("contributors")).toStringList(); }
  void setContributors(const QStringList &ids) { setValueForKey(QStringLiteral("contributors"), ids); }

  // Fills the owner, the contributors, the type "FullCourse" and the plain institution; the
  // request keeps them.
  void willMarshall() override;
  void didMarshall() override {}
};
