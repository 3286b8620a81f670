#include "Network/LMRPropertiesOperations.h"

const LMRModelClass &LMRPropertiesOperations::modelClass() {
  static const LMRModelClass cls = LMRModelClass::make<LMRPropertiesOperations>(
      QStringLiteral("LMRPropertiesOperations"), nullptr,
      {LMRResourceOperation::property(QStringLiteral("wake")), LMRResourceOperation::property(QStringLiteral("auth")),
       LMRResourceOperation::property(QStringLiteral("login")),
       LMRResourceOperation::property(QStringLiteral("localizations")),
       LMRResourceOperation::property(QStringLiteral("constants"))});
  return cls;
}
