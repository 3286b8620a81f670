#include "QVLogger.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSFileHandle.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSProcessInfo.h"

#include <QFileInfo>

#include <cstdio>
#include <syslog.h>
#include <unistd.h>

QString QVLogTimestamp() {
  NSDateFormatter::setDefaultFormatterBehavior(NSDateFormatterBehavior10_4);
  NSDateFormatter formatter;
  // The calendar year: "YYYY" would be the week-based year and stamp the last days of December
  // with the next year.
  formatter.setDateFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss.SSS"));
  return formatter.stringFromDate(NSDate::date());
}

std::shared_ptr<QVLogger> QVLogger::sharedLogger() {
  static const std::shared_ptr<QVLogger> logger = std::make_shared<QVLogger>();
  return logger;
}

QVLogger::QVLogger() {
  m_pid = ::getpid();
  m_procName = NSBundle::mainBundle()->objectForInfoDictionaryKey(kCFBundleNameKey).toString();
  if (qEnvironmentVariableIsSet("QVLogFilter")) m_filter = qEnvironmentVariable("QVLogFilter");
  if (qEnvironmentVariableIsSet("QVLogRuntimeOverride"))
    m_runtimeOverride = qEnvironmentVariable("QVLogRuntimeOverride");
  if (qEnvironmentVariableIsSet("QVLogRuntimeOverridePattern")) {
    const QString pattern = qEnvironmentVariable("QVLogRuntimeOverridePattern");
    QRegularExpression regex(pattern);
    if (regex.isValid()) {
      m_overrideRegex = regex;
    } else {
      logString(
          NSStringWithFormat(QStringLiteral("Invalid RegexPattern: %@ -- Error: %@"), pattern, regex.errorString()));
    }
  }
}

void QVLogger::logFileArguments(const char *file, int line, const QString &format, const QVariantList &arguments) {
  const QString name = QFileInfo(QString::fromUtf8(file ? file : "")).fileName();
  if (format.isNull()) {
    logString(NSStringWithFormat(QStringLiteral("[%@:%d] <nil>"), name, line));
    return;
  }
  logString(
      NSStringWithFormat(QStringLiteral("[%@:%d] %@"), name, line, NSStringWithFormatArguments(format, arguments)));
}

void QVLogger::logFunctionArguments(const char *function, const QString &format, const QVariantList &arguments) {
  if (format.isNull()) {
    logString(NSStringWithFormat(QStringLiteral("%s <nil>"), function));
    return;
  }
  logString(NSStringWithFormat(QStringLiteral("%s %@"), function, NSStringWithFormatArguments(format, arguments)));
}

void QVLogger::logString(const QString &input) {
  const QString message = input.isNull() ? QStringLiteral("(null)") : input;
  if (!m_filter.isEmpty() && !message.contains(m_filter, Qt::CaseSensitive)) return;
  const unsigned thread = unsigned(::gettid());
  const QString line = NSStringWithFormat(QStringLiteral("%@ %@[%d:%x] %@\n"), QVLogTimestamp(), m_procName,
                                          qint64(m_pid), thread, message);
  const QByteArray utf8 = line.toUtf8();
  std::shared_ptr<NSFileHandle> file;
  bool fileOnly;
  {
    std::lock_guard lock(m_mutex);
    file = m_file;
    fileOnly = m_fileOnly;
  }
  auto appendToFile = [&] {
    if (!file->writeData(utf8)) {
      // The handle logged the cause; a lost file line must not recurse into the logger.
    }
  };
  if (file && fileOnly) {
    appendToFile();
    return;
  }
  // The system log: one client per line, sender the bundle name, level 4 (warning).
  const QByteArray ident = m_procName.toUtf8();
  ::openlog(ident.constData(), LOG_NDELAY, LOG_USER);
  ::syslog(LOG_WARNING, "(%x) %s", thread, message.toUtf8().constData());
  ::closelog();
  std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
  std::fflush(stdout);
  if (file) appendToFile();
}

QString QVLogger::auxPath() const {
  std::lock_guard lock(m_mutex);
  return m_auxPath;
}

void QVLogger::setAuxPath(const QString &path) {
  std::shared_ptr<NSFileHandle> handle;
  if (!path.isEmpty()) {
    auto fm = NSFileManager::defaultManager();
    if (!fm->fileExistsAtPath(path) && !fm->createFileAtPath(path, QByteArray())) {
      // No auxiliary file then: lines still go to standard output and the system log.
    }
    handle = NSFileHandle::fileHandleForWritingAtPath(path);
    if (handle) handle->seekToEndOfFile();
  }
  std::lock_guard lock(m_mutex);
  m_auxPath = path;
  if (m_file) m_file->closeFile();
  m_file = handle;
}

QString QVLogger::runtimeOverride() const {
  std::lock_guard lock(m_mutex);
  return m_runtimeOverride;
}

void QVLogger::setRuntimeOverride(const QString &value) {
  std::lock_guard lock(m_mutex);
  m_runtimeOverride = value;
}

void QVLogger::addRuntimeOverride(const QString &value) {
  std::lock_guard lock(m_mutex);
  const QString current = m_runtimeOverride.isEmpty() ? QString(QLatin1String("")) : m_runtimeOverride;
  if (!current.contains(value)) m_runtimeOverride = current + value;
}

void QVLogger::removeRuntimeOverride(const QString &value) {
  std::lock_guard lock(m_mutex);
  m_runtimeOverride.replace(value, QString());
}

bool QVLogger::shouldOverrideCondition(const QString &condition, const QString &file) const {
  const QString base = QFileInfo(file).completeBaseName();
  const QString override = runtimeOverride();
  if (!override.isEmpty()) {
    if (override.contains(condition, Qt::CaseInsensitive) || override.contains(base, Qt::CaseInsensitive)) return true;
  }
  if (m_overrideRegex) return m_overrideRegex->match(base).hasMatch() || m_overrideRegex->match(condition).hasMatch();
  return false;
}

void QVLogger::rollLogPath(const QString &path, std::uint64_t maxSize) {
  const auto attributes = NSFileManager::defaultManager()->attributesOfItemAtPath(path);
  if (!attributes) return;
  if (attributes->value(NSFileSize).toULongLong() < maxSize) return;
  const QFileInfo info(path);
  const QString rolled =
      info.absolutePath() + QLatin1Char('/') +
      NSStringWithFormat(QStringLiteral("%@%@-%@"), rolledLogPrefix(), QVLogTimestamp(), info.fileName());
  sharedLogger()->logString(NSStringWithFormat(QStringLiteral("Rolling Log: %@ -> %@"), path, rolled));
  if (!NSFileManager::defaultManager()->moveItemAtPath(path, rolled)) {
    // A failed roll leaves the log where it is; it is retried at the next roll.
  }
}

void QVLogger::deleteRolledLogsForLogPath(const QString &path, double maxAge) {
  const QFileInfo info(path);
  auto fm = NSFileManager::defaultManager();
  const auto entries = fm->contentsOfDirectoryAtPath(info.absolutePath());
  if (!entries) return;
  const NSDate now = NSDate::date();
  for (const QString &entry : *entries) {
    if (!entry.startsWith(rolledLogPrefix()) || !entry.endsWith(info.fileName())) continue;
    const QString copy = info.absolutePath() + QLatin1Char('/') + entry;
    const auto attributes = fm->attributesOfItemAtPath(copy);
    if (!attributes) continue;
    const NSDate modified = attributes->value(NSFileModificationDate).value<NSDate>();
    if (now.timeIntervalSinceDate(modified) < maxAge) continue;
    sharedLogger()->logString(NSStringWithFormat(QStringLiteral("Deleting Rolled Log: %@"), copy));
    if (!fm->removeItemAtPath(copy)) {
      // Left for the next clean-up.
    }
  }
}
