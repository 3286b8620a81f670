#pragma once
// Files and folders. Failures come back as errors of NSCocoaErrorDomain (the codes of NSData.h)
// with the POSIX error underneath, and are logged once.

#include "NSData.h"
#include "NSError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class NSFileManager;
using NSFileManagerPtr = std::shared_ptr<NSFileManager>;
class NSDirectoryEnumerator;
using NSDirectoryEnumeratorPtr = std::shared_ptr<NSDirectoryEnumerator>;

// Keys and values of item attributes.
inline const QString NSFileSize = QStringLiteral("NSFileSize");                         // unsigned long long
inline const QString NSFileModificationDate = QStringLiteral("NSFileModificationDate"); // NSDate
inline const QString NSFileType = QStringLiteral("NSFileType");
inline const QString NSFilePosixPermissions = QStringLiteral("NSFilePosixPermissions"); // int
inline const QString NSFileTypeDirectory = QStringLiteral("NSFileTypeDirectory");
inline const QString NSFileTypeRegular = QStringLiteral("NSFileTypeRegular");
inline const QString NSFileTypeSymbolicLink = QStringLiteral("NSFileTypeSymbolicLink");
inline const QString NSFileTypeUnknown = QStringLiteral("NSFileTypeUnknown");

class NSFileManager {
public:
  static NSFileManagerPtr defaultManager();

  // Follow a final symbolic link: a dangling one does not exist.
  bool fileExistsAtPath(const QString &path) const;
  bool fileExistsAtPath(const QString &path, bool *isDirectory) const;

  // Of the item itself (a symbolic link is not followed): size, modification date, type,
  // permissions.
  [[nodiscard]] std::optional<QVariantMap> attributesOfItemAtPath(const QString &path,
                                                                  NSErrorPtr *error = nullptr) const;
  // NSFileModificationDate and NSFilePosixPermissions are applied.
  [[nodiscard]] bool setAttributes(const QVariantMap &attributes, const QString &path, NSErrorPtr *error = nullptr);

  // With intermediates, an existing folder is success; without, it is NSFileWriteFileExistsError.
  [[nodiscard]] bool createDirectoryAtPath(const QString &path, bool withIntermediateDirectories,
                                           const QVariantMap &attributes = {}, NSErrorPtr *error = nullptr);
  // Writes the file (atomically), replacing one that exists.
  [[nodiscard]] bool createFileAtPath(const QString &path, const QByteArray &contents,
                                      const QVariantMap &attributes = {});
  // A folder goes with everything in it; a symbolic link is removed, not followed.
  [[nodiscard]] bool removeItemAtPath(const QString &path, NSErrorPtr *error = nullptr);
  // The destination must not exist (NSFileWriteFileExistsError). Moves across file systems copy.
  [[nodiscard]] bool moveItemAtPath(const QString &source, const QString &destination, NSErrorPtr *error = nullptr);
  [[nodiscard]] bool copyItemAtPath(const QString &source, const QString &destination, NSErrorPtr *error = nullptr);

  // The names in the folder, sorted, without "." and "..".
  [[nodiscard]] std::optional<QStringList> contentsOfDirectoryAtPath(const QString &path,
                                                                     NSErrorPtr *error = nullptr) const;
  // Everything below the folder as paths relative to it, each folder before its contents; nil when
  // the path is no folder.
  NSDirectoryEnumeratorPtr enumeratorAtPath(const QString &path) const;

  // Extended attributes. On Linux they live in the "user." namespace, which is added to a name
  // that lacks it. A symbolic link is followed.
  [[nodiscard]] std::optional<QByteArray> extendedAttribute(const QString &name, const QString &path,
                                                            NSErrorPtr *error = nullptr) const;
  [[nodiscard]] bool setExtendedAttribute(const QString &name, const QByteArray &value, const QString &path,
                                          NSErrorPtr *error = nullptr);
  [[nodiscard]] bool removeExtendedAttribute(const QString &name, const QString &path, NSErrorPtr *error = nullptr);

  QString currentDirectoryPath() const;
  QString temporaryDirectory() const;
};

class NSDirectoryEnumerator {
public:
  explicit NSDirectoryEnumerator(QString root);
  // The next relative path, or a null QString at the end.
  QString nextObject();
  // Do not descend into the folder nextObject just answered.
  void skipDescendants() { m_skip = true; }
  // The depth of the item nextObject just answered (1 for the folder's own entries).
  NSUInteger level() const { return m_level; }
  QStringList allObjects();

private:
  struct Frame {
    QString relative; // of the folder
    QStringList names;
    qsizetype next = 0;
  };
  QString m_root;
  std::vector<Frame> m_stack;
  QString m_pendingFolder; // the last answer, when it is a folder to enter
  bool m_skip = false;
  NSUInteger m_level = 0;
};
