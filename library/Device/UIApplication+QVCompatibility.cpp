#include "UIApplication+QVCompatibility.h"

#include "Foundation/NSPathUtilities.h"

namespace QV {

namespace {
QString lastSearchPath(NSSearchPathDirectory directory) {
  const QStringList paths = NSSearchPathForDirectoriesInDomains(directory, NSUserDomainMask, true);
  return paths.isEmpty() ? QString() : paths.last();
}
} // namespace

QString applicationCacheDirectory() { return lastSearchPath(NSCachesDirectory); }
QString applicationDocumentsDirectory() { return lastSearchPath(NSDocumentDirectory); }

} // namespace QV
