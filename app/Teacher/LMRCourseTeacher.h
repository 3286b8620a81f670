#pragma once
// One teacher listed on a course (owner or contributor). `primaryInstitution` is read from the JSON
// member "primaryInstitution", or from "institution" when the former is absent.

#include "LMRInstitution.h"
#include "LMRTeacherBase.h"

class LMRCourseTeacher;
using LMRCourseTeacherPtr = std::shared_ptr<LMRCourseTeacher>;

class LMRCourseTeacher : public LMRTeacherBase {
  LMR_MODEL_OBJECT(LMRCourseTeacher)
public:
  LMRCourseTeacher() = default;
  static LMRCourseTeacherPtr initWithTeacher(const LMRTeacherBasePtr &other);
  LMRModelObjectPtr copyObject() const override;

  LMR_NUMBER_PROPERTY(institutionTarvidId, InstitutionTarvidId)
  LMR_TEXT_PROPERTY(type, Type)
  LMR_TEXT_PROPERTY(zelvarId, ZelvarId)
  LMR_OBJECT_PROPERTY(primaryInstitution, PrimaryInstitution, LMRInstitution)

  // The name of `primaryInstitution`.
  QString institution() const;
  bool doesAllowEmailing() const { return !email().isEmpty(); }
};
