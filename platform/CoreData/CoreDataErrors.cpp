#include "CoreData/CoreDataErrors.h"

#include <QDebug>

namespace coredata {

NSErrorPtr makeError(NSInteger code, const QString &description, QVariantMap userInfo) {
  userInfo.insert(NSLocalizedDescriptionKey, description);
  qWarning().noquote() << "CoreData:" << description << QStringLiteral("(%1)").arg(code);
  return NSError::errorWithDomain(NSCocoaErrorDomain, code, userInfo);
}

} // namespace coredata
