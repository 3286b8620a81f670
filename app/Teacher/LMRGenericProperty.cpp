#include "LMRGenericProperty.h"

#include "NSString+LMR.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNumber.h"

const LMRModelClass &LMRGenericProperty::modelClass() {
  static const LMRModelClass cls = LMRModelClass::make<LMRGenericProperty>(
      QStringLiteral("LMRGenericProperty"), nullptr,
      {LMRProperty::text(QStringLiteral("name")), LMRProperty::text(QStringLiteral("localized")),
       LMRProperty::text(QStringLiteral("localizedAsset")), LMRProperty::untyped(QStringLiteral("code"), false),
       LMRProperty::text(QStringLiteral("symbol")), LMRProperty::array(QStringLiteral("children"))},
      {.collectionTypeMappings =
           QHash<QString, LMRModelClassRef>{{QStringLiteral("children"), &LMRGenericProperty::modelClass}}});
  return cls;
}

QString LMRGenericProperty::localizedName() const {
  if (!LMR::isEmptyString(valueForKey(QStringLiteral("localized")))) return localized();
  return NSLocalizedString(name());
}

QVariant LMRGenericProperty::codeAsNumber() const {
  const QVariant value = code();
  if (value.typeId() == QMetaType::QString) return QVariant(NSNumber::longLongValue(value));
  if (!numberValue(QStringLiteral("code")).isValid()) return {};
  return value;
}
