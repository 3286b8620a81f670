#include "LMRURLPreview.h"

const LMRModelClass &LMRURLPreview::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRURLPreview>(
      QStringLiteral("LMRURLPreview"), nullptr,
      {text(QStringLiteral("description")), text(QStringLiteral("author")), text(QStringLiteral("finalUrl")),
       text(QStringLiteral("imageUrl")), date(QStringLiteral("lastUpdated")), text(QStringLiteral("materialOrigin")),
       text(QStringLiteral("mediaType")), text(QStringLiteral("materialType")),
       number(QStringLiteral("numberOfSubelements")), text(QStringLiteral("status")), text(QStringLiteral("title"))});
  return cls;
}

bool LMRURLPreview::isStoreType() const { return materialOrigin().toLower() == QLatin1String("store"); }

bool LMRURLPreview::isRSSType() const { return materialOrigin().toLower() == QLatin1String("rss"); }

bool LMRURLPreview::isValidStoreItem() const {
  return mediaType() != QLatin1String("UNKNOWN") && status() == QLatin1String("OK") && isStoreType();
}
