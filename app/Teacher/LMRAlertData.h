#pragma once
// The subject of an inbox alert: the course and the offering teacher.

#include "LMRAlertOfferedBy.h"
#include "LMRLiteCourse.h"

class LMRAlertData;
using LMRAlertDataPtr = std::shared_ptr<LMRAlertData>;

class LMRAlertData : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRAlertData)
public:
  LMR_OBJECT_PROPERTY(course, Course, LMRLiteCourse)
  LMR_OBJECT_PROPERTY(offeredBy, OfferedBy, LMRAlertOfferedBy)
  LMR_TEXT_PROPERTY(courseId, CourseId)
  LMR_TEXT_PROPERTY(role, Role)
};
