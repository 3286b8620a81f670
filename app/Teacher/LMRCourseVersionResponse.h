#pragma once
// A course version answer. Version and teacher id given as text become numbers.

#include "LMRModelObject.h"

class LMRCourseVersionResponse;
using LMRCourseVersionResponsePtr = std::shared_ptr<LMRCourseVersionResponse>;

class LMRCourseVersionResponse : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRCourseVersionResponse)
public:
  LMR_NUMBER_PROPERTY(versionValue, VersionValue)
  LMR_NUMBER_PROPERTY(teacherId, TeacherId)
  LMR_TEXT_PROPERTY(firstName, FirstName)
  LMR_TEXT_PROPERTY(lastName, LastName)
  LMR_DATE_PROPERTY(modifiedDate, ModifiedDate)

  void didUnmarshall(const QVariantMap &json) override;
};
