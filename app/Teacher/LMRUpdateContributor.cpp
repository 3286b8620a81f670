#include "LMRUpdateContributor.h"

const LMRModelClass &LMRUpdateContributor::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls =
      LMRModelClass::make<LMRUpdateContributor>(QStringLiteral("LMRUpdateContributor"), nullptr, {text(QStringLiteral("email"))});
  return cls;
}
