#pragma once
// An open file: read in chunks, write, append. Closed when the handle goes.

#include "NSError.h"

#include <QByteArray>
#include <QString>

#include <memory>

class NSFileHandle;
using NSFileHandlePtr = std::shared_ptr<NSFileHandle>;

class NSFileHandle {
public:
  // Nil when the file cannot be opened. The file must exist; writing starts at offset 0 and
  // truncates nothing.
  static NSFileHandlePtr fileHandleForReadingAtPath(const QString &path);
  static NSFileHandlePtr fileHandleForWritingAtPath(const QString &path);
  static NSFileHandlePtr fileHandleForUpdatingAtPath(const QString &path);

  explicit NSFileHandle(int fileDescriptor, bool closeOnDealloc = true);
  ~NSFileHandle();
  NSFileHandle(const NSFileHandle &) = delete;
  NSFileHandle &operator=(const NSFileHandle &) = delete;

  // Up to `length` bytes; fewer at the end of the file, none after it. On a failure the bytes are
  // empty and the error is set (and logged once per handle).
  QByteArray readDataOfLength(NSUInteger length, NSErrorPtr *error = nullptr);
  QByteArray readDataToEndOfFile(NSErrorPtr *error = nullptr);
  [[nodiscard]] bool writeData(const QByteArray &data, NSErrorPtr *error = nullptr);

  // The new offset (the file's length).
  unsigned long long seekToEndOfFile();
  [[nodiscard]] bool seekToFileOffset(unsigned long long offset);
  unsigned long long offsetInFile() const;
  [[nodiscard]] bool truncateFileAtOffset(unsigned long long offset);
  [[nodiscard]] bool synchronizeFile();
  void closeFile();

  int fileDescriptor() const { return m_fd; }

private:
  NSErrorPtr failure(const char *operation, int err);

  int m_fd;
  bool m_owned;
  bool m_logged = false;
};
