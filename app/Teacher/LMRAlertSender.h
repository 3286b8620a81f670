#pragma once
// The person who caused an inbox alert.

#include "LMRModelObject.h"

class LMRAlertSender;
using LMRAlertSenderPtr = std::shared_ptr<LMRAlertSender>;

class LMRAlertSender : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRAlertSender)
public:
  LMR_TEXT_PROPERTY(firstName, FirstName)
  LMR_TEXT_PROPERTY(lastName, LastName)
  LMR_TEXT_PROPERTY(emailAddress, EmailAddress)
  LMR_NUMBER_PROPERTY(prsId, PrsId)
  LMR_TEXT_PROPERTY(salutation, Salutation)
  LMR_TEXT_PROPERTY(zelvarId, ZelvarId)
};
