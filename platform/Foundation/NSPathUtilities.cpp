#include "NSPathUtilities.h"
#include "NSDataDirectoryCheck.h"
#include "NSPathContainment.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <mutex>

namespace {

struct DataDirectory {
  std::mutex mutex;
  QString path;
};

// Never destroyed: shared instances that end during static destruction still ask for it.
DataDirectory &dataDirectoryState() {
  static auto *const state = new DataDirectory;
  return *state;
}

QString ensured(const QString &path) {
  QDir().mkpath(path);
  return path;
}

} // namespace

namespace platform {

QString defaultDataDirectory() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
  return base + QStringLiteral("/lumora");
}

void setDataDirectory(const QString &path) {
  auto &state = dataDirectoryState();
  std::lock_guard lock(state.mutex);
  state.path = QDir(path).absolutePath();
}

bool prepareDataDirectory(const QString &path, QString *reason) {
  auto fail = [reason](const QString &why) {
    if (reason) *reason = why;
    return false;
  };
  const QString root = QDir(path).absolutePath();
  for (const QString &sub :
       {QString(), QStringLiteral("/Documents"), QStringLiteral("/Library"), QStringLiteral("/Library/Caches"),
        QStringLiteral("/Library/Preferences"), QStringLiteral("/tmp")}) {
    const QString folder = root + sub;
    const QFileInfo info(folder);
    const QString shown = sub.isEmpty() ? QStringLiteral("it") : sub.mid(1);
    if (info.exists() && !info.isDir()) return fail(QStringLiteral("%1 is a file, not a folder").arg(shown));
    if (!info.exists() && !QDir().mkpath(folder)) return fail(QStringLiteral("%1 cannot be made here").arg(shown));
  }
  // Permissions do not tell everything (a read-only mount, another owner's folder): a file is written.
  QTemporaryFile probe(root + QStringLiteral("/Library/.write-check-XXXXXX"));
  if (!probe.open() || probe.write("ok", 2) != 2 || !probe.flush())
    return fail(QStringLiteral("files cannot be written in it (%1)").arg(probe.errorString()));
  return true;
}

QString dataDirectory() {
  auto &state = dataDirectoryState();
  std::lock_guard lock(state.mutex);
  if (state.path.isEmpty()) state.path = defaultDataDirectory();
  return state.path;
}

bool isInsideFolder(const QString &path, const QString &folder) {
  if (path.isEmpty() || folder.isEmpty()) return false;
  const QString root = QFileInfo(folder).canonicalFilePath();
  const QString file = QFileInfo(path).canonicalFilePath();
  return !root.isEmpty() && !file.isEmpty() && file.startsWith(root + u'/');
}

} // namespace platform

QString NSHomeDirectory() { return ensured(platform::dataDirectory()); }

QString NSTemporaryDirectory() { return ensured(NSHomeDirectory() + QStringLiteral("/tmp")) + QLatin1Char('/'); }

QStringList NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory, unsigned domainMask, bool) {
  if (!(domainMask & NSUserDomainMask)) return {};
  const QString home = NSHomeDirectory();
  QString sub;
  switch (directory) {
  case NSDocumentDirectory: sub = QStringLiteral("Documents"); break;
  case NSLibraryDirectory: sub = QStringLiteral("Library"); break;
  case NSCachesDirectory: sub = QStringLiteral("Library/Caches"); break;
  case NSApplicationSupportDirectory: sub = QStringLiteral("Library/Application Support"); break;
  case NSDocumentationDirectory: sub = QStringLiteral("Library/Documentation"); break;
  case NSDownloadsDirectory: sub = QStringLiteral("Downloads"); break;
  case NSApplicationDirectory: sub = QStringLiteral("Applications"); break;
  case NSUserDirectory: return {home};
  }
  if (sub.isEmpty()) return {};
  return {ensured(home + QLatin1Char('/') + sub)};
}
