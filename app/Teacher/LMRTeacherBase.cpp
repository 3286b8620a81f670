#include "LMRTeacherBase.h"

#include "LMRConstants.h"
#include "NSObject+PropertyCopying.h"

#include "Categories/NSData+QVAdditions.h"
#include "Library/EDUtil.h"

const LMRModelClass &LMRTeacherBase::modelClass() {
  static const LMRModelClass cls = [] {
    std::vector<LMRPropertyDescription> properties;
    for (const char *name : {"description", "department", "email", "imageRef", "firstName", "lastName", "title",
                             "salutation", "userFriendlyFullName", "imageUrl", "imageURL", "originalFilename", "role",
                             "externalId", "accountPrimaryEmail"})
      properties.push_back(LMRProperty::text(QString::fromLatin1(name)));
    return LMRModelClass::make<LMRTeacherBase>(QStringLiteral("LMRTeacherBase"), nullptr, std::move(properties));
  }();
  return cls;
}

LMRModelObjectPtr LMRTeacherBase::copyObject() const {
  auto copy = std::make_shared<LMRTeacherBase>();
  copy->initWithTeacher(this);
  return copy;
}

void LMRTeacherBase::initWithTeacher(const LMRTeacherBase *source) {
  if (source) LMR::setPropertiesFromObject(*this, *source);
}

NSUInteger LMRTeacherBase::teacherRoleType() const {
  if (const NSUInteger cached = m_roleType.load()) return cached;
  const NSUInteger type = LMRConstants::teacherRoleTypeForRoleString(role());
  m_roleType.store(type);
  return type;
}

bool LMRTeacherBase::isImageURLBase64EncodedImage() const {
  const QVariant value = valueForKey(QStringLiteral("imageURL"));
  if (value.typeId() != QMetaType::QString) return false;
  const QString text = value.toString();
  return !text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://"));
}

UIImagePtr LMRTeacherBase::profileImage() const {
  if (!isImageURLBase64EncodedImage()) return nullptr;
  const auto data = QV::dataWithBase64EncodedString(imageURL());
  return data && !data->isEmpty() ? UIImage::imageWithData(*data) : nullptr;
}

QString LMRTeacherBase::fullNameWithSalutation(bool withSalutation) const {
  const QString name =
      EDUtil::localizedDisplayNameWithFirstName(firstName(), lastName(), withSalutation ? salutation() : QString());
  return name.trimmed().isEmpty() ? userFriendlyFullName() : name;
}
