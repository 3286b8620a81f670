#pragma once
// What every teacher record of the teacher API has: names, title, salutation, e-mail, biography,
// picture and role.

#include "LMRModelObject.h"

#include "UIKit/UIImage.h"

#include <atomic>

class LMRTeacherBase;
using LMRTeacherBasePtr = std::shared_ptr<LMRTeacherBase>;

class LMRTeacherBase : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRTeacherBase)
public:
  LMRTeacherBase() = default;
  LMRModelObjectPtr copyObject() const override;

  LMR_TEXT_PROPERTY(description, Description)
  LMR_TEXT_PROPERTY(department, Department)
  LMR_TEXT_PROPERTY(email, Email)
  LMR_TEXT_PROPERTY(imageRef, ImageRef)
  LMR_TEXT_PROPERTY(firstName, FirstName)
  LMR_TEXT_PROPERTY(lastName, LastName)
  LMR_TEXT_PROPERTY(title, Title)
  LMR_TEXT_PROPERTY(salutation, Salutation)
  LMR_TEXT_PROPERTY(userFriendlyFullName, UserFriendlyFullName)
  LMR_TEXT_PROPERTY(imageUrl, ImageUrl)
  // An "http://" or "https://" URL, or the picture itself as Base64 text.
  LMR_TEXT_PROPERTY(imageURL, ImageURL)
  LMR_TEXT_PROPERTY(originalFilename, OriginalFilename)
  LMR_TEXT_PROPERTY(role, Role)
  LMR_TEXT_PROPERTY(externalId, ExternalId)
  LMR_TEXT_PROPERTY(accountPrimaryEmail, AccountPrimaryEmail)

  // The role type of `role` (LMRConstants), cached once it is not 0.
  NSUInteger teacherRoleType() const;
  // `imageURL` set and beginning with neither "http://" nor "https://".
  bool isImageURLBase64EncodedImage() const;
  // The picture inlined in `imageURL`, else null.
  UIImagePtr profileImage() const;
  QString fullName() const { return fullNameWithSalutation(false); }
  // The localized display name, or `userFriendlyFullName` when none can be composed.
  QString fullNameWithSalutation(bool withSalutation) const;

protected:
  // Copies `source`'s properties (those of its chain) onto this object.
  void initWithTeacher(const LMRTeacherBase *source);

private:
  mutable std::atomic<NSUInteger> m_roleType{0};
};
