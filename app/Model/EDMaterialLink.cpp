#include "Model/EDMaterialLink.h"

#include <QUrl>

QString EDMaterialLink::defaultThumbnailName() const { return kindThumbnailName("link"); }

NSURL EDMaterialLink::URLForLink() const {
  const QString escaped = QString::fromLatin1(QUrl::toPercentEncoding(linkURL(), "!*'();:@&=+$,/?[]~-._"));
  if (escaped.isEmpty()) return NSURL();
  // Fragments survive the escaping.
  return NSURL::URLWithString(QString(escaped).replace(QStringLiteral("%23"), QStringLiteral("#")));
}
