#include "LMRServerConstants.h"

#include "LMRObjectMappingUtils.h"

#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"

namespace {
long long codeOf(const LMRGenericPropertyPtr &type) { return NSNumber::longLongValue(type->codeAsNumber()); }
} // namespace

namespace {
LMRGenericPropertyPtr firstWithCode(const QList<LMRGenericPropertyPtr> &entries, const QVariant &code) {
  for (const auto &entry : entries) {
    // Looked up by number: a text code never matches.
    const QVariant entryCode = entry->code();
    if (LMRObjectMappingUtils::isNumber(entryCode) && NSNumber::isEqualToNumber(entryCode, code)) return entry;
  }
  return nullptr;
}
} // namespace

const LMRModelClass &LMRServerConstants::modelClass() {
  static const QStringList lists = {
      QStringLiteral("categories"),         QStringLiteral("courseAccessStates"), QStringLiteral("creativeCommons"),
      QStringLiteral("institutionTypes"),   QStringLiteral("languages"),          QStringLiteral("postStates"),
      QStringLiteral("teacherPermissions"), QStringLiteral("teacherRoles"),       QStringLiteral("userRoles")};
  static const LMRModelClass cls = [] {
    std::vector<LMRPropertyDescription> properties;
    QHash<QString, LMRModelClassRef> elements;
    for (const auto &list : lists) {
      properties.push_back(LMRProperty::array(list));
      elements.insert(list, &LMRGenericProperty::modelClass);
    }
    return LMRModelClass::make<LMRServerConstants>(QStringLiteral("LMRServerConstants"), nullptr, std::move(properties),
                                                   {.collectionTypeMappings = elements});
  }();
  return cls;
}

LMRGenericPropertyPtr LMRServerConstants::lookupForCategory(NSInteger category) const {
  return firstWithCode(categories(), QVariant(category));
}

LMRGenericPropertyPtr LMRServerConstants::lookupForSubcategory(NSInteger subcategory,
                                                               const LMRGenericPropertyPtr &category) const {
  return category ? firstWithCode(category->children(), QVariant(subcategory)) : nullptr;
}

LMRGenericPropertyPtr LMRServerConstants::lookupForLanguage(const QString &language) const {
  for (const auto &entry : languages())
    if (entry->code().typeId() == QMetaType::QString && entry->code().toString() == language) return entry;
  return nullptr;
}

LMRGenericPropertyPtr LMRServerConstants::lookupForEduLevel(NSInteger level) const {
  return firstWithCode(institutionTypes(), QVariant(level < 10 ? level + 100 : level));
}

// Only the codes shifted on the way in go back less 99: a server code of 99 or more was never
// shifted, and sending it less 99 would change it.
void LMRServerConstants::didUnmarshall(const QVariantMap &) {
  std::lock_guard lock(m_shiftLock);
  m_shifted.clear();
  for (const auto &type : institutionTypes()) {
    if (!type->codeAsNumber().isValid() || codeOf(type) > LMRServerConstants::kInstitutionTypeOffset - 1) continue;
    type->setCode(codeOf(type) + LMRServerConstants::kInstitutionTypeOffset);
    m_shifted.insert(type.get());
  }
}

void LMRServerConstants::willMarshall() {
  std::lock_guard lock(m_shiftLock);
  for (const auto &type : institutionTypes())
    if (m_shifted.contains(type.get())) type->setCode(codeOf(type) - LMRServerConstants::kInstitutionTypeOffset);
}

void LMRServerConstants::didMarshall() {
  std::lock_guard lock(m_shiftLock);
  for (const auto &type : institutionTypes())
    if (m_shifted.contains(type.get())) type->setCode(codeOf(type) + LMRServerConstants::kInstitutionTypeOffset);
}
