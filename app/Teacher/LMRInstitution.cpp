#include "LMRInstitution.h"

#include "NSObject+PropertyCopying.h"

#include "Foundation/NSNumber.h"

const LMRModelClass &LMRInstitution::modelClass() {
  static const LMRModelClass cls = LMRModelClass::make<LMRInstitution>(
      QStringLiteral("LMRInstitution"), nullptr,
      {LMRProperty::number(QStringLiteral("tarvidId")), LMRProperty::text(QStringLiteral("name")),
       LMRProperty::number(QStringLiteral("isAffiliated"))});
  return cls;
}

LMRInstitutionPtr LMRInstitution::initWithInstitution(const LMRInstitutionPtr &other) {
  auto institution = std::make_shared<LMRInstitution>();
  if (other) LMR::setPropertiesFromObject(*institution, *other);
  return institution;
}

LMRModelObjectPtr LMRInstitution::copyObject() const {
  auto institution = std::make_shared<LMRInstitution>();
  LMR::setPropertiesFromObject(*institution, *this);
  return institution;
}

bool LMRInstitution::isEqualToInstitution(const LMRInstitutionPtr &other) const {
  if (!other) return false;
  const QVariant myName = valueForKey(QStringLiteral("name"));
  const QVariant otherName = other->valueForKey(QStringLiteral("name"));
  return NSNumber::longLongValue(tarvidId()) == NSNumber::longLongValue(other->tarvidId()) && myName.isValid() &&
         otherName.isValid() && name() == other->name() &&
         NSNumber::boolValue(isAffiliated()) == NSNumber::boolValue(other->isAffiliated());
}
