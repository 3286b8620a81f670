#include "LMRPage.h"

const LMRModelClass &LMRPage::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRPage>(
      QStringLiteral("LMRPage"), nullptr,
      {text(QStringLiteral("body")), text(QStringLiteral("course")), date(QStringLiteral("createDate")),
       text(QStringLiteral("externalId")), date(QStringLiteral("modifyDate")), text(QStringLiteral("pageType")),
       text(QStringLiteral("title")), text(QStringLiteral("type")), text(QStringLiteral("versionValue"))});
  return cls;
}
