#include "LMREducationLevel.h"

const LMRModelClass &LMREducationLevel::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMREducationLevel>(
      QStringLiteral("LMREducationLevel"), nullptr, {number(QStringLiteral("id")), text(QStringLiteral("name"))});
  return cls;
}
