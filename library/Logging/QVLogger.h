#pragma once
// The one logging facility: "<time stamp> <bundle>[<pid>:<thread>] <message>" to standard output
// and the system log, optionally also (or only) to an auxiliary file with rolled copies.

#include "Foundation/NSStringFormat.h"

#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class NSFileHandle;

// Now, as "yyyy-MM-dd HH:mm:ss.SSS" in the current locale and time zone.
QString QVLogTimestamp();

// An object's address as log lines show it, "0x…".
inline QString QVLogAddress(const void *pointer) { return QStringLiteral("0x%1").arg(quintptr(pointer), 0, 16); }

class QVLogger {
public:
  static std::shared_ptr<QVLogger> sharedLogger();

  static QString rolledLogPrefix() { return QStringLiteral("Rolled-"); }
  // Moves the file aside as "Rolled-<time stamp>-<name>" once it has reached maxSize bytes.
  static void rollLogPath(const QString &path, std::uint64_t maxSize);
  // Removes rolled copies of that log at least maxAge seconds old.
  static void deleteRolledLogsForLogPath(const QString &path, double maxAge);

  // "[<file name>:<line>] <message>"; a null format logs "<nil>" in place of the message.
  template <typename... Args>
  void logFile(const char *file, int line, const QString &format, const Args &...arguments) {
    logFileArguments(file, line, format, QVariantList{NSFormatArgument(arguments)...});
  }
  void logFileArguments(const char *file, int line, const QString &format, const QVariantList &arguments);
  // "<function> <message>".
  template <typename... Args> void logFunction(const char *function, const QString &format, const Args &...arguments) {
    logFunctionArguments(function, format, QVariantList{NSFormatArgument(arguments)...});
  }
  void logFunctionArguments(const char *function, const QString &format, const QVariantList &arguments);
  // Writes one line (a null message prints as "(null)").
  void logString(const QString &message);

  QString auxPath() const;
  void setAuxPath(const QString &path);
  bool logTofileOnly() const { return m_fileOnly; }
  void setLogToFileOnly(bool fileOnly) { m_fileOnly = fileOnly; }
  QString filter() const { return m_filter; }
  void setFilter(const QString &filter) { m_filter = filter; }
  QString runtimeOverride() const;
  void setRuntimeOverride(const QString &value);
  void addRuntimeOverride(const QString &value);
  void removeRuntimeOverride(const QString &value);
  bool shouldOverrideCondition(const QString &condition, const QString &file) const;

  QVLogger();

private:
  QString m_procName;
  qint64 m_pid = 0;
  QString m_filter;
  mutable std::mutex m_mutex; // the override, the auxiliary file
  QString m_runtimeOverride;
  std::optional<QRegularExpression> m_overrideRegex;
  QString m_auxPath;
  std::shared_ptr<NSFileHandle> m_file;
  bool m_fileOnly = false;
};

#define QVLog(format, ...) QVLogger::sharedLogger()->logFile(__FILE__, __LINE__, format __VA_OPT__(, ) __VA_ARGS__)
