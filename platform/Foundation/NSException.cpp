#include "NSException.h"

#include <QFileInfo>

#include <cstdio>

void NSAssertionFailure(const char *function, const char *file, int line, const QString &reason) {
  const QByteArray where = QFileInfo(QString::fromUtf8(file)).fileName().toUtf8();
  std::fprintf(stderr, "*** Assertion failure in %s, %s:%d\n", function, where.constData(), line);
  NSException::raise(NSInternalInconsistencyException, reason);
}
