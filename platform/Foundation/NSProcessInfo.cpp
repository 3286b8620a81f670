#include "NSProcessInfo.h"

#include "UIKit/UIDeviceProfileMemory.h"

#include "NSClock.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QUuid>

#include <atomic>
#include <sched.h>
#include <unistd.h>

NSProcessInfoPtr NSProcessInfo::processInfo() {
  static const NSProcessInfoPtr info = std::make_shared<NSProcessInfo>();
  return info;
}

QVariantMap NSProcessInfo::environment() const {
  QVariantMap out;
  const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const QString &key : env.keys())
    out.insert(key, env.value(key));
  return out;
}

QStringList NSProcessInfo::arguments() const {
  if (QCoreApplication::instance()) return QCoreApplication::arguments();
  QFile file(QStringLiteral("/proc/self/cmdline"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList out;
  for (const QByteArray &piece : file.readAll().split('\0')) {
    if (!piece.isEmpty()) out << QString::fromLocal8Bit(piece);
  }
  return out;
}

int NSProcessInfo::processIdentifier() const { return int(::getpid()); }

QString NSProcessInfo::processName() const {
  const QStringList args = arguments();
  return args.isEmpty() ? QString() : QFileInfo(args.first()).fileName();
}

// The device's, not the host's: caches size themselves by it.
unsigned long long NSProcessInfo::physicalMemory() const { return UIDeviceProfilePhysicalMemory(); }

NSUInteger NSProcessInfo::processorCount() const {
  const long n = ::sysconf(_SC_NPROCESSORS_CONF);
  return n > 0 ? NSUInteger(n) : 1;
}

NSUInteger NSProcessInfo::activeProcessorCount() const {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return NSUInteger(n);
  }
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? NSUInteger(n) : 1;
}

QString NSProcessInfo::globallyUniqueString() const {
  static std::atomic<quint64> counter{0};
  const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  return QStringLiteral("%1-%2-%3")
      .arg(uuid)
      .arg(processIdentifier())
      .arg(++counter, 16, 16, QLatin1Char('0'))
      .toUpper();
}

NSTimeInterval NSProcessInfo::systemUptime() const { return NSClock::monotonicNow(); }
