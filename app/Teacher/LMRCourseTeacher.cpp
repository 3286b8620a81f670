#include "LMRCourseTeacher.h"

const LMRModelClass &LMRCourseTeacher::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRCourseTeacher>(
      QStringLiteral("LMRCourseTeacher"), &LMRTeacherBase::modelClass(),
      {number(QStringLiteral("institutionTarvidId")), text(QStringLiteral("type")), text(QStringLiteral("zelvarId")),
       object(QStringLiteral("primaryInstitution"), &LMRInstitution::modelClass),
       computed(QStringLiteral("institution"), LMRPropertyDescription::Kind::Text,
                [](const LMRModelObject &object) {
                  const QString name = static_cast<const LMRCourseTeacher &>(object).institution();
                  return name.isNull() ? QVariant() : QVariant(name);
                }),
       text(QStringLiteral("externalId")), text(QStringLiteral("imageUrl")), text(QStringLiteral("role"))},
      {.extraPropertyMappings =
           QHash<QString, QString>{{QStringLiteral("primaryInstitution"), QStringLiteral("institution")}}});
  return cls;
}

LMRCourseTeacherPtr LMRCourseTeacher::initWithTeacher(const LMRTeacherBasePtr &other) {
  auto teacher = std::make_shared<LMRCourseTeacher>();
  teacher->LMRTeacherBase::initWithTeacher(other.get());
  return teacher;
}

LMRModelObjectPtr LMRCourseTeacher::copyObject() const {
  auto teacher = std::make_shared<LMRCourseTeacher>();
  teacher->LMRTeacherBase::initWithTeacher(this);
  return teacher;
}

QString LMRCourseTeacher::institution() const {
  const auto primary = primaryInstitution();
  return primary ? primary->name() : QString();
}
