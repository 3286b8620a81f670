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

bool LMRPage::isValidForNewPageSave() const {
  for (const char *key : {"body", "course", "externalId", "title", "type"})
    if (valueForKey(QLatin1String(key)).toString().isEmpty()) return false;
  return true;
}
