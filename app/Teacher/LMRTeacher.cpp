#include "LMRTeacher.h"

#include "LMRServerConstants.h"
#include "NSString+LMR.h"

#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Library/EDUtil.h"

#include <QRegularExpression>

namespace {
constexpr long long kInstitutionTypeOffset = LMRServerConstants::kInstitutionTypeOffset;

bool isLineBreak(QChar c) {
  return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x0B) || c == QChar(0x0C) || c == QChar(0x85) ||
         c == QChar(0x2028) || c == QChar(0x2029);
}
} // namespace

const LMRModelClass &LMRTeacher::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls =
      LMRModelClass::make<LMRTeacher>(QStringLiteral("LMRTeacher"), &LMRTeacherBase::modelClass(),
                                      {array(QStringLiteral("alerts")),
                                       number(QStringLiteral("confirmDeletes")),
                                       text(QStringLiteral("accountState")),
                                       text(QStringLiteral("agreedTermsVersion")),
                                       number(QStringLiteral("zelvarId")),
                                       number(QStringLiteral("institutionType")),
                                       number(QStringLiteral("primaryRole")),
                                       text(QStringLiteral("storefrontId")),
                                       number(QStringLiteral("courseQuota")),
                                       number(QStringLiteral("primaryInstitutionId")),
                                       object(QStringLiteral("primaryInstitution"), &LMRInstitution::modelClass),
                                       number(QStringLiteral("storageUsed")),
                                       number(QStringLiteral("uploadQuotaMb")),
                                       number(QStringLiteral("studentQuota")),
                                       text(QStringLiteral("qxauth")),
                                       number(QStringLiteral("hasAffiliation")),
                                       text(QStringLiteral("storefrontName")),
                                       text(QStringLiteral("institutionName")),
                                       text(QStringLiteral("currentInstitution")),
                                       text(QStringLiteral("institution")),
                                       array(QStringLiteral("institutions"))},
                                      {.collectionTypeMappings = QHash<QString, LMRModelClassRef>{
                                           {QStringLiteral("institutions"), &LMRInstitution::modelClass},
                                           {QStringLiteral("alerts"), &LMRAlert::modelClass}}});
  return cls;
}

LMRTeacherPtr LMRTeacher::initWithTeacher(const LMRTeacherBasePtr &other) {
  auto teacher = std::make_shared<LMRTeacher>();
  teacher->LMRTeacherBase::initWithTeacher(other.get());
  return teacher;
}

LMRModelObjectPtr LMRTeacher::copyObject() const {
  auto teacher = std::make_shared<LMRTeacher>();
  teacher->LMRTeacherBase::initWithTeacher(this);
  return teacher;
}

QVariant LMRTeacher::valueForKey(const QString &key) const {
  QVariant value = LMRTeacherBase::valueForKey(key);
  if (key != QLatin1String("description") || value.typeId() != QMetaType::QString) return value;
  QString text = value.toString();
  if (std::none_of(text.cbegin(), text.cend(), isLineBreak)) return value;
  QString tagged;
  tagged.reserve(text.size() + 16);
  for (const QChar c : text) {
    if (isLineBreak(c))
      tagged += QStringLiteral("<br/>");
    else
      tagged += c;
  }
  return tagged;
}

QString LMRTeacher::descriptionWithNewLines() const {
  const QVariant stored = storedValue(QStringLiteral("description"));
  if (stored.typeId() != QMetaType::QString) return {};
  QString text = stored.toString();
  if (!text.contains(QLatin1String("<br"))) return text;
  static const QRegularExpression tag(QStringLiteral("<br\\s*/?\\s*>"));
  return text.replace(tag, QStringLiteral("\n"));
}

QString LMRTeacher::friendlyName() const {
  std::lock_guard lock(m_friendlyNameLock);
  if (m_friendlyName.isEmpty()) {
    const QString name = EDUtil::localizedDisplayNameWithFirstName(firstName(), lastName(), salutation());
    if (!name.trimmed().isEmpty()) m_friendlyName = name;
  }
  return m_friendlyName;
}

bool LMRTeacher::isAffiliated() const {
  const auto all = institutions();
  return std::any_of(all.cbegin(), all.cend(), [](const LMRInstitutionPtr &institution) {
    return NSNumber::boolValue(institution->isAffiliated());
  });
}

bool LMRTeacher::validateForUpdate() const {
  return !LMR::isEmptyString(valueForKey(QStringLiteral("firstName"))) &&
         !LMR::isEmptyString(valueForKey(QStringLiteral("lastName"))) &&
         !LMR::isEmptyString(valueForKey(QStringLiteral("description")));
}

void LMRTeacher::didUnmarshall(const QVariantMap &json) {
  const QVariant zelvarId = json.value(QStringLiteral("zelvarId"));
  setZelvarId(NSNull::isNilOrNull(zelvarId) ? 0LL : NSNumber::longLongValue(zelvarId));
  const long long type = NSNumber::longLongValue(institutionType());
  if (type <= kInstitutionTypeOffset - 1) setInstitutionType(type + kInstitutionTypeOffset);
}

void LMRTeacher::willMarshall() {
  const long long type = NSNumber::longLongValue(institutionType());
  if (type > kInstitutionTypeOffset - 1) setInstitutionType(type - kInstitutionTypeOffset);
}

void LMRTeacher::didMarshall() {
  const long long type = NSNumber::longLongValue(institutionType());
  if (type <= kInstitutionTypeOffset - 1) setInstitutionType(type + kInstitutionTypeOffset);
}
