#include "QVSymbolUtilities.h"

#include <QFile>

#include <dlfcn.h>

void *QVSymbolUtilities::symbolFromFrameworkPath(const QString &path, const QString &symbolName) {
  void *handle = ::dlopen(path.isEmpty() ? nullptr : QFile::encodeName(path).constData(), RTLD_LAZY);
  if (!handle) return nullptr;
  return ::dlsym(handle, symbolName.toUtf8().constData());
}

QString QVSymbolUtilities::stringFromFrameworkPath(const QString &path, const QString &symbolName) {
  auto *slot = static_cast<const char *const *>(symbolFromFrameworkPath(path, symbolName));
  if (!slot || !*slot) return {};
  return QString::fromUtf8(*slot);
}
