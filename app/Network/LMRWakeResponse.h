#pragma once
// The wake answer of a store account: whether it is a teacher account, its terms, names, pod and
// the teacher's operations.

#include "Network/LMRWakeOperations.h"

#include <QVariantList>
#include <QVariantMap>

class LMRWakeResponse;
using LMRWakeResponsePtr = std::shared_ptr<LMRWakeResponse>;

class LMRWakeResponse : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRWakeResponse)
public:
  LMR_TEXT_PROPERTY(accountState, AccountState) // "none", "new" or "active"
  LMR_TEXT_PROPERTY(accountStateValue, AccountStateValue)
  LMR_TEXT_PROPERTY(agreedTermsId, AgreedTermsId)
  LMR_NUMBER_PROPERTY(zelvarId, ZelvarId) // the store account id
  LMR_TEXT_PROPERTY(firstName, FirstName)
  LMR_TEXT_PROPERTY(lastName, LastName)
  LMR_TEXT_PROPERTY(podHost, PodHost)
  LMR_NUMBER_PROPERTY(podId, PodId) // the number of the teacher's server pod
  LMR_TEXT_PROPERTY(requiredTermsId, RequiredTermsId)
  LMR_TEXT_PROPERTY(salutation, Salutation)
  LMR_TEXT_PROPERTY(storefrontId, StorefrontId)
  LMR_NUMBER_PROPERTY(timeout, Timeout)
  LMR_TEXT_PROPERTY(teacherLocation, TeacherLocation) // URL of the teacher's profile resource
  LMR_TEXT_PROPERTY(userFriendlyFullName, UserFriendlyFullName)
  LMR_VALUE_PROPERTY(courseList, CourseList, QVariantList)
  LMR_VALUE_PROPERTY(courseDetailsMap, CourseDetailsMap, QVariantMap)
  LMR_OBJECT_PROPERTY(operations, Operations, LMRWakeOperations)
};
