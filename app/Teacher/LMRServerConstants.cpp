#include "LMRServerConstants.h"

#include "LMRObjectMappingUtils.h"

#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"

namespace {
// Institution-type codes up to 98 are held plus 99 in memory.
constexpr long long kInstitutionTypeOffset = 99;

void shiftInstitutionTypes(const QList<LMRGenericPropertyPtr> &types, bool toMemory) {
  for (const auto &type : types) {
    const QVariant code = type->codeAsNumber();
    if (!code.isValid()) continue;
    const long long value = NSNumber::longLongValue(code);
    if (toMemory && value <= kInstitutionTypeOffset - 1)
      type->setCode(value + kInstitutionTypeOffset);
    else if (!toMemory && value >= kInstitutionTypeOffset)
      type->setCode(value - kInstitutionTypeOffset);
  }
}

LMRGenericPropertyPtr firstWithCode(const QList<LMRGenericPropertyPtr> &entries, const QVariant &code) {
  for (const auto &entry : entries) {
    // Looked up by number: a text code never matches.
    const QVariant entryCode = entry->code();
    if (entryCode.typeId() != QMetaType::QString && !NSNull::isNilOrNull(entryCode) &&
        LMRObjectMappingUtils::isBasicType(entryCode) && NSNumber::isEqualToNumber(entryCode, code))
      return entry;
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

void LMRServerConstants::didUnmarshall(const QVariantMap &) { shiftInstitutionTypes(institutionTypes(), true); }
void LMRServerConstants::willMarshall() { shiftInstitutionTypes(institutionTypes(), false); }
void LMRServerConstants::didMarshall() { shiftInstitutionTypes(institutionTypes(), true); }
