#pragma once
// The signed-in teacher's own profile. `institutionType` holds the server's code plus 99 in memory;
// the biography is handed out with "<br/>" in place of line breaks.

#include "LMRAlert.h"
#include "LMRInstitution.h"
#include "LMRTeacherBase.h"

class LMRTeacher;
using LMRTeacherPtr = std::shared_ptr<LMRTeacher>;

class LMRTeacher : public LMRTeacherBase {
  LMR_MODEL_OBJECT(LMRTeacher)
public:
  LMRTeacher() = default;
  // A copy of `other`'s properties (those of its chain); empty for none.
  static LMRTeacherPtr initWithTeacher(const LMRTeacherBasePtr &other);
  LMRModelObjectPtr copyObject() const override;

  // The only property with atomic access.
  LMR_LIST_PROPERTY(alerts, Alerts, LMRAlert)
  LMR_NUMBER_PROPERTY(confirmDeletes, ConfirmDeletes)
  LMR_TEXT_PROPERTY(accountState, AccountState)
  LMR_TEXT_PROPERTY(agreedTermsVersion, AgreedTermsVersion)
  LMR_NUMBER_PROPERTY(zelvarId, ZelvarId)
  LMR_NUMBER_PROPERTY(institutionType, InstitutionType)
  LMR_NUMBER_PROPERTY(primaryRole, PrimaryRole)
  LMR_TEXT_PROPERTY(storefrontId, StorefrontId)
  LMR_NUMBER_PROPERTY(courseQuota, CourseQuota)
  LMR_NUMBER_PROPERTY(primaryInstitutionId, PrimaryInstitutionId)
  LMR_OBJECT_PROPERTY(primaryInstitution, PrimaryInstitution, LMRInstitution)
  LMR_NUMBER_PROPERTY(storageUsed, StorageUsed)
  LMR_NUMBER_PROPERTY(uploadQuotaMb, UploadQuotaMb)
  LMR_NUMBER_PROPERTY(studentQuota, StudentQuota)
  LMR_TEXT_PROPERTY(qxauth, Qxauth)
  LMR_NUMBER_PROPERTY(hasAffiliation, HasAffiliation)
  LMR_TEXT_PROPERTY(storefrontName, StorefrontName)
  LMR_TEXT_PROPERTY(institutionName, InstitutionName)
  LMR_TEXT_PROPERTY(currentInstitution, CurrentInstitution)
  LMR_TEXT_PROPERTY(institution, Institution)
  LMR_LIST_PROPERTY(institutions, Institutions, LMRInstitution)

  // The stored biography with each line break as "<br/>"; null when none is stored.
  QVariant valueForKey(const QString &key) const override;
  bool readsAndWritesValuesAsStored() const override { return false; }
  // The stored biography with each "<br>"/"<br/>" tag as a line feed.
  QString descriptionWithNewLines() const;
  // The display name with salutation, kept once made.
  QString friendlyName() const;
  // Any institution affiliated.
  bool isAffiliated() const;
  bool validateForUpdate() const;

  void didUnmarshall(const QVariantMap &json) override;
  void willMarshall() override;
  void didMarshall() override;

private:
  mutable std::mutex m_friendlyNameLock;
  mutable QString m_friendlyName;
};
