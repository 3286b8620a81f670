#include "ServicePaths.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

namespace {

constexpr qsizetype kMaxComponentBytes = 200;

// The canonical form of the deepest existing ancestor of `path`, with the rest appended.
QString resolved(const QString &path) {
  QString existing = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
  QString rest;
  while (!QFileInfo::exists(existing)) {
    const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0) return QDir::cleanPath(existing + rest);
    rest = existing.mid(slash) + rest;
    existing.truncate(slash);
  }
  return QDir::cleanPath(QFileInfo(existing).canonicalFilePath() + rest);
}

} // namespace

bool isSafePathComponent(const QString &name) {
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1String("..")) &&
         !name.contains(QChar(0)) && name != QLatin1String(".") && name.toUtf8().size() <= kMaxComponentBytes;
}

bool pathResolvesUnder(const QString &path, const QString &root) {
  const QString base = resolved(root);
  const QString target = resolved(path);
  return !base.isEmpty() && target.startsWith(base + QLatin1Char('/'));
}

} // namespace platform
