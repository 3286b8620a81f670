#include "LMRUpdateOutline.h"

const LMRModelClass &LMRUpdateOutline::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRUpdateOutline>(
      QStringLiteral("LMRUpdateOutline"), nullptr, {array(QStringLiteral("topics"))},
      {.collectionTypeMappings = QHash<QString, LMRModelClassRef>{{QStringLiteral("topics"), &LMRTopic::modelClass}}});
  return cls;
}
