#pragma once
// An institution as courses, teachers and the institution picker carry it.

#include "LMRModelObject.h"

class LMRInstitution;
using LMRInstitutionPtr = std::shared_ptr<LMRInstitution>;

class LMRInstitution : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRInstitution)
public:
  LMRInstitution() = default;
  // A copy of `other`'s properties; all absent for none.
  static LMRInstitutionPtr initWithInstitution(const LMRInstitutionPtr &other);
  LMRModelObjectPtr copyObject() const override;

  LMR_NUMBER_PROPERTY(tarvidId, TarvidId)
  LMR_TEXT_PROPERTY(name, Name)
  LMR_NUMBER_PROPERTY(isAffiliated, IsAffiliated)

  // Same identifier (absent as 0), both names present and equal, same affiliation.
  bool isEqualToInstitution(const LMRInstitutionPtr &other) const;
};
