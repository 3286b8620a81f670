#include "LMRNoStudentsMessage.h"

const LMRModelClass &LMRNoStudentsMessage::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls =
      LMRModelClass::make<LMRNoStudentsMessage>(QStringLiteral("LMRNoStudentsMessage"), nullptr, {text(QStringLiteral("title")), text(QStringLiteral("body"))});
  return cls;
}
