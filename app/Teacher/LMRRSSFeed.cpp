#include "LMRRSSFeed.h"

const LMRModelClass &LMRRSSFeed::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRRSSFeed>(
      QStringLiteral("LMRRSSFeed"), nullptr,
      {text(QStringLiteral("course")), text(QStringLiteral("externalId")), text(QStringLiteral("password")),
       text(QStringLiteral("username")), text(QStringLiteral("state")), text(QStringLiteral("title")),
       text(QStringLiteral("type")), text(QStringLiteral("url")), date(QStringLiteral("createDate")),
       date(QStringLiteral("lastUpdated")), date(QStringLiteral("modifyDate")),
       number(QStringLiteral("numberOfSubelements"))});
  return cls;
}
