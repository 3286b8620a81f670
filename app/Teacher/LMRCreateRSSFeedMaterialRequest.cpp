#include "LMRCreateRSSFeedMaterialRequest.h"

const LMRModelClass &LMRCreateRSSFeedMaterialRequest::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRCreateRSSFeedMaterialRequest>(
      QStringLiteral("LMRCreateRSSFeedMaterialRequest"), nullptr, {text(QStringLiteral("feedUrl"))});
  return cls;
}
