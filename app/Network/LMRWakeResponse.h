#pragma once
// The wake answer of a store account: whether it is a teacher account, its terms, names, pod and
// the teacher's operations.

#include "Network/LMRWakeOperations.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class LMRWakeResponse {
public:
  const QString &accountState() const { return m_accountState; } // "none", "new" or "active"
  void setAccountState(const QString &value) { m_accountState = value; }
  const QString &accountStateValue() const { return m_accountStateValue; }
  void setAccountStateValue(const QString &value) { m_accountStateValue = value; }
  const QString &agreedTermsId() const { return m_agreedTermsId; }
  void setAgreedTermsId(const QString &value) { m_agreedTermsId = value; }
  const QVariant &zelvarId() const { return m_zelvarId; } // number: the store account id
  void setZelvarId(const QVariant &value) { m_zelvarId = value; }
  const QString &firstName() const { return m_firstName; }
  void setFirstName(const QString &value) { m_firstName = value; }
  const QString &lastName() const { return m_lastName; }
  void setLastName(const QString &value) { m_lastName = value; }
  const QString &podHost() const { return m_podHost; }
  void setPodHost(const QString &value) { m_podHost = value; }
  const QVariant &podId() const { return m_podId; } // number of the teacher's server pod
  void setPodId(const QVariant &value) { m_podId = value; }
  const QString &requiredTermsId() const { return m_requiredTermsId; }
  void setRequiredTermsId(const QString &value) { m_requiredTermsId = value; }
  const QString &salutation() const { return m_salutation; }
  void setSalutation(const QString &value) { m_salutation = value; }
  const QString &storefrontId() const { return m_storefrontId; }
  void setStorefrontId(const QString &value) { m_storefrontId = value; }
  const QVariant &timeout() const { return m_timeout; } // number, not used
  void setTimeout(const QVariant &value) { m_timeout = value; }
  const QString &teacherLocation() const { return m_teacherLocation; } // URL of the teacher's profile resource
  void setTeacherLocation(const QString &value) { m_teacherLocation = value; }
  const QString &userFriendlyFullName() const { return m_userFriendlyFullName; }
  void setUserFriendlyFullName(const QString &value) { m_userFriendlyFullName = value; }
  const QVariantList &courseList() const { return m_courseList; }
  void setCourseList(const QVariantList &value) { m_courseList = value; }
  const QVariantMap &courseDetailsMap() const { return m_courseDetailsMap; }
  void setCourseDetailsMap(const QVariantMap &value) { m_courseDetailsMap = value; }
  const LMRWakeOperationsPtr &operations() const { return m_operations; }
  void setOperations(const LMRWakeOperationsPtr &value) { m_operations = value; }

private:
  QString m_accountState;
  QString m_accountStateValue;
  QString m_agreedTermsId;
  QVariant m_zelvarId;
  QString m_firstName;
  QString m_lastName;
  QString m_podHost;
  QVariant m_podId;
  QString m_requiredTermsId;
  QString m_salutation;
  QString m_storefrontId;
  QVariant m_timeout;
  QString m_teacherLocation;
  QString m_userFriendlyFullName;
  QVariantList m_courseList;
  QVariantMap m_courseDetailsMap;
  LMRWakeOperationsPtr m_operations;
};

using LMRWakeResponsePtr = std::shared_ptr<LMRWakeResponse>;
