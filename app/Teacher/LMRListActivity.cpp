#include "LMRListActivity.h"

#include "NSObject+PropertyCopying.h"

const LMRModelClass &LMRListActivity::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRListActivity>(
      QStringLiteral("LMRListActivity"), &LMRActivity::modelClass(), {boolean(QStringLiteral("showDeepLinkDetails"))});
  return cls;
}

LMRListActivityPtr LMRListActivity::initWithActivity(const LMRActivityPtr &activity) {
  auto row = std::make_shared<LMRListActivity>();
  if (activity) LMR::setPropertiesFromObject(*row, *activity);
  row->setShowDeepLinkDetails(false);
  return row;
}
