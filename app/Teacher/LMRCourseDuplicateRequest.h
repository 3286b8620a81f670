#pragma once
// The body of duplicating a course.

#include "LMRModelObject.h"

class LMRCourseDuplicateRequest;
using LMRCourseDuplicateRequestPtr = std::shared_ptr<LMRCourseDuplicateRequest>;

class LMRCourseDuplicateRequest : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRCourseDuplicateRequest)
public:
  LMR_TEXT_PROPERTY(originalCourseId, OriginalCourseId)
  LMR_BOOL_PROPERTY(inSession, InSession)
  LMR_TEXT_PROPERTY(longName, LongName)
  LMR_DATE_PROPERTY(startDate, StartDate)
  LMR_DATE_PROPERTY(endDate, EndDate)
  LMR_NUMBER_PROPERTY(duration, Duration)
  LMR_BOOL_PROPERTY(removeAnnouncements, RemoveAnnouncements)
};
