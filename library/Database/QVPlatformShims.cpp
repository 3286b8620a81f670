#include "Database/QVPlatformShims.h"

#include <cstdio>
#include <cstring>

namespace QV::shim {

namespace {
std::mutex g_observerMutex;
std::function<void(const QString &)> g_observer;

void emitLine(const QString &line) {
  std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
  std::function<void(const QString &)> observer;
  {
    std::lock_guard lock(g_observerMutex);
    observer = g_observer;
  }
  if (observer) observer(line);
}
} // namespace

void consoleLog(const QString &line) { emitLine(line); }

void log(const char *file, int line, const QString &message) {
  const char *slash = std::strrchr(file, '/');
  emitLine(QStringLiteral("%1:%2 %3").arg(QString::fromUtf8(slash ? slash + 1 : file)).arg(line).arg(message));
}

void setLogObserver(std::function<void(const QString &)> observer) {
  std::lock_guard lock(g_observerMutex);
  g_observer = std::move(observer);
}

} // namespace QV::shim
