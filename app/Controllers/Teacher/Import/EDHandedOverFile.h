#pragma once
// A document another application handed over, taken only from the inbox the platform puts it in:
// a regular file whose resolved path lies inside "Documents/Inbox/", at most kMaximumSize bytes,
// opened once when it is taken. Everything afterwards reads the open handle (the shell deletes
// the path as soon as the upload form shows), and the upload streams from it, never holding it.

#include "Teacher/EDUploadStream.h"

#include "Foundation/NSURL.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

class EDHandedOverFile;
using EDHandedOverFilePtr = std::shared_ptr<EDHandedOverFile>;

class EDHandedOverFile {
public:
  static constexpr qint64 kMaximumSize = qint64(2) * 1024 * 1024 * 1024;
  static constexpr qsizetype kSniffLength = 512;

  enum class Refusal { None, Unreadable, TooLarge };

  // The file at `url`, or null with the reason.
  static EDHandedOverFilePtr take(const NSURL &url, Refusal *refusal);
  // Where the platform puts handed-over documents, with its trailing slash.
  static QString inboxDirectory();

  EDHandedOverFile(std::unique_ptr<QFile> handle, QString displayName, QString extension, qint64 size,
                   QByteArray head);

  const QString &displayName() const { return m_displayName; }
  // As the name has it, case kept; may be empty.
  const QString &extension() const { return m_extension; }
  qint64 size() const { return m_size; }
  // The first bytes, for telling the kind of a file whose name does not.
  const QByteArray &head() const { return m_head; }
  // The extension its first bytes stand for ("pdf", "epub", "zip", "png", "jpg", "txt"), or empty.
  static QString sniffedExtension(const QByteArray &head);
  // The extension the upload's type and picture follow: the name's when it is a known one, else
  // the sniffed one, else the name's.
  QString effectiveExtension() const;

  // The whole upload body, read from the handle as it is sent. One stream per file.
  EDUploadStreamPtr uploadStream(const QString &serverFileName, const QString &contentType);

private:
  std::shared_ptr<QFile> m_handle;
  QString m_displayName;
  QString m_extension;
  qint64 m_size;
  QByteArray m_head;
};
