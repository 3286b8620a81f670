#pragma once
// The answer of a teacher login.

#include "Teacher/LMRModelObject.h"

class LMRLoginResponse;
using LMRLoginResponsePtr = std::shared_ptr<LMRLoginResponse>;

class LMRLoginResponse : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRLoginResponse)
public:
  LMR_TEXT_PROPERTY(firstName, FirstName)
  LMR_TEXT_PROPERTY(lastName, LastName)
  LMR_NUMBER_PROPERTY(personId, PersonId) // the teacher's person id
  LMR_TEXT_PROPERTY(salutation, Salutation)
  LMR_NUMBER_PROPERTY(timeout, Timeout) // not used
};
