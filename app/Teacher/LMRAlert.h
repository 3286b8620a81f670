#pragma once
// An inbox alert about the hand-off of a course, with the server operations that accept, decline
// or dismiss it. Two deliveries of the same alert are equal by their unique key.

#include "LMRAlertData.h"
#include "LMRAlertOperationsHolder.h"
#include "LMRAlertSender.h"

#include <atomic>

class LMRAlert;
using LMRAlertPtr = std::shared_ptr<LMRAlert>;

class LMRAlert : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRAlert)
public:
  static constexpr NSUInteger kUnknownAlertType = 7;

  LMR_TEXT_PROPERTY(alertId, AlertId)
  LMR_TEXT_PROPERTY(type, Type)
  LMR_DATE_PROPERTY(alertCreateDate, AlertCreateDate)
  LMR_DATE_PROPERTY(alertExpiryDate, AlertExpiryDate)
  LMR_OBJECT_PROPERTY(data, Data, LMRAlertData)
  LMR_OBJECT_PROPERTY(operations, Operations, LMRAlertOperationsHolder)
  LMR_OBJECT_PROPERTY(sender, Sender, LMRAlertSender)
  LMR_VALUE_PROPERTY(actions, Actions, QVariantMap)

  // 0 copy offer, 1 contributor request, 2 transfer offer, 3 completed, 4 declined, 5 in progress,
  // 6 failed; 7 unknown (worked out again at the next call). Kept once known.
  NSUInteger alertType() const;
  bool isContributorRequest() const;
  bool isCourseCopyOffer() const;
  // The accept URL, else the dismiss URL, else the decline URL as it is; `alertId` when absent.
  QString uniqueKey() const;
  bool isEqualAlert(const LMRModelObjectPtr &other) const;
  size_t hash() const;

private:
  mutable std::atomic<NSUInteger> m_myType{kUnknownAlertType};
};
