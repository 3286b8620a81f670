#include "LMRAlertData.h"

const LMRModelClass &LMRAlertData::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls =
      LMRModelClass::make<LMRAlertData>(QStringLiteral("LMRAlertData"), nullptr,
                                        {object(QStringLiteral("course"), &LMRLiteCourse::modelClass),
                                         object(QStringLiteral("offeredBy"), &LMRAlertOfferedBy::modelClass),
                                         text(QStringLiteral("courseId")), text(QStringLiteral("role"))});
  return cls;
}
