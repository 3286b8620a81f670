#include "Shell/NSString+EDAdditions.h"

#include "Foundation/NSDataDigest.h"

#include <QHash>

#include <mutex>

namespace ED {

QString personIDFromDSID(const QString &dsid) {
  static std::mutex lock;
  static QHash<QString, QString> known;
  std::lock_guard<std::mutex> hold(lock);
  auto it = known.constFind(dsid);
  if (it != known.constEnd()) return *it;
  const QString id = QString::fromLatin1(NSDataDigest::SHA256(dsid.toUtf8()).toHex());
  known.insert(dsid, id);
  return id;
}

} // namespace ED
