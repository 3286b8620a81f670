#pragma once
// The teacher who offers a course, in the shape of the server's teacher record.

#include "LMRInstitution.h"

class LMRAlertOfferedBy;
using LMRAlertOfferedByPtr = std::shared_ptr<LMRAlertOfferedBy>;

class LMRAlertOfferedBy : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRAlertOfferedBy)
public:
  LMR_TEXT_PROPERTY(department, Department)
  LMR_TEXT_PROPERTY(description, Description)
  LMR_TEXT_PROPERTY(email, Email)
  LMR_TEXT_PROPERTY(externalId, ExternalId)
  LMR_TEXT_PROPERTY(title, Title)
  LMR_TEXT_PROPERTY(imageRef, ImageRef)
  LMR_OBJECT_PROPERTY(institution, Institution, LMRInstitution)
  LMR_TEXT_PROPERTY(role, Role)
  LMR_TEXT_PROPERTY(accountPrimaryEmail, AccountPrimaryEmail)
  LMR_TEXT_PROPERTY(userFriendlyFullName, UserFriendlyFullName)
  LMR_TEXT_PROPERTY(imageUrl, ImageUrl)
  LMR_TEXT_PROPERTY(firstName, FirstName)
  LMR_TEXT_PROPERTY(lastName, LastName)
  LMR_TEXT_PROPERTY(salutation, Salutation)
  LMR_TEXT_PROPERTY(zelvarId, ZelvarId)
  LMR_NUMBER_PROPERTY(prsId, PrsId)
  LMR_TEXT_PROPERTY(emailAddress, EmailAddress)
};
