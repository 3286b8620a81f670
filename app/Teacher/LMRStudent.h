#pragma once
// One student of a course's roster.

#include "LMRModelObject.h"

class LMRStudent;
using LMRStudentPtr = std::shared_ptr<LMRStudent>;

class LMRStudent : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRStudent)
public:
  LMR_TEXT_PROPERTY(zelvarId, ZelvarId)
  LMR_TEXT_PROPERTY(avatarUrl, AvatarUrl)
  LMR_TEXT_PROPERTY(emailAddress, EmailAddress)
  LMR_TEXT_PROPERTY(enrollmentState, EnrollmentState)
  LMR_TEXT_PROPERTY(firstName, FirstName)
  LMR_TEXT_PROPERTY(lastName, LastName)
  LMR_DATE_PROPERTY(lastEnrollmentChangeDate, LastEnrollmentChangeDate)
  LMR_DATE_PROPERTY(lastAccessDate, LastAccessDate)
  LMR_TEXT_PROPERTY(loadingMessage, LoadingMessage)
};
