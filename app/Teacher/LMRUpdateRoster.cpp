#include "LMRUpdateRoster.h"

const LMRModelClass &LMRUpdateRoster::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRUpdateRoster>(
      QStringLiteral("LMRUpdateRoster"), nullptr, {array(QStringLiteral("changes"))},
      {.collectionTypeMappings =
           QHash<QString, LMRModelClassRef>{{QStringLiteral("changes"), &LMRUpdateStudent::modelClass}}});
  return cls;
}
