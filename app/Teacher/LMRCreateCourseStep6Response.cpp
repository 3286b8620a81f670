#include "LMRCreateCourseStep6Response.h"

const LMRModelClass &LMRCreateCourseStep6Response::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls =
      LMRModelClass::make<LMRCreateCourseStep6Response>(QStringLiteral("LMRCreateCourseStep6Response"), nullptr, {text(QStringLiteral("imageRef"))});
  return cls;
}
