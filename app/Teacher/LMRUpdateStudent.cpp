#include "LMRUpdateStudent.h"

const LMRModelClass &LMRUpdateStudent::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls =
      LMRModelClass::make<LMRUpdateStudent>(QStringLiteral("LMRUpdateStudent"), nullptr, {text(QStringLiteral("id")), text(QStringLiteral("state"))});
  return cls;
}
