#pragma once
// A books list of the device's e-book reader: a property-list dictionary whose "Books" array holds
// one dictionary per book, and the "Deletes.plist" sidecar beside it that names the books the
// user deleted here (the reader's own file is never written). The reader is another party: its
// files are read bounded (size, nesting) and with type checks, and a refused file reads as none.

#include "Foundation/NSObjCRuntime.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

class QVLibraryPlist;
using QVLibraryPlistPtr = std::shared_ptr<QVLibraryPlist>;

class QVLibraryPlist {
public:
  QVLibraryPlist(QString directory, const QString &fileName);

  // The reader's folders (platform/Services/Books).
  static QString booksDirectory();
  static QString purchasesDirectory();
  static QString booksPlistPath();
  // Each only when its file exists.
  static QVLibraryPlistPtr booksLibraryPlist();
  static QVLibraryPlistPtr purchasesLibraryPlist();
  static QVLibraryPlistPtr booksLibraryPlistWithDirectory(const QString &directory, const QString &fileName);
  // The list whose folder directly holds `path` once links are resolved, else none.
  static QVLibraryPlistPtr libraryPlistForFilePath(const QString &path);
  // libraryPlistForFilePath of a file URL's path; none for any other string.
  static QVLibraryPlistPtr libraryPlistForFileURLString(const QString &urlString);
  static bool isValidBookPath(const QString &path);

  const QString &path() const { return m_path; }
  const QString &directory() const { return m_directory; }
  QString sidecarPath() const;

  std::optional<QVariantMap> unfilteredContents() const;
  std::optional<QVariantMap> unfilteredSidecarContents() const;
  // The list with the deleted books filtered out, in path order; none when the list is unreadable.
  std::optional<QVariantMap> contents() const;
  // Names (last path components) added to or taken out of the sidecar; false when its write failed.
  [[nodiscard]] bool addDeletedPaths(const QStringList &paths) const;
  [[nodiscard]] bool removeDeletedPaths(const QStringList &paths) const;
  // Whether `path`'s parent folder is this list's folder (canonical paths).
  bool isPathInDirectory(const QString &path) const;

  static QString keyNameForBooksArray() { return QStringLiteral("Books"); }
  static QString keyNameForDeletesArray() { return QStringLiteral("Deletes"); }
  static QString keyNameForPath() { return QStringLiteral("Path"); }

  // Entry accessors: a value of the wrong type reads as none.
  static bool isLumoraFromPlistEntry(const QVariantMap &entry);
  static QString feedURLFromPlistEntry(const QVariantMap &entry);
  static QString albumFromPlistEntry(const QVariantMap &entry);
  static QString authorFromPlistEntry(const QVariantMap &entry);
  static QString titleFromPlistEntry(const QVariantMap &entry);
  static QString persistentIDFromPlistEntry(const QVariantMap &entry);
  static QString mimeTypeFromPlistEntry(const QVariantMap &entry);
  static QString uniqueIdFromPlistEntry(const QVariantMap &entry);
  static QString bookEpubIdFromPlistEntry(const QVariantMap &entry);
  static QString storeIdFromPlistEntry(const QVariantMap &entry);
  static QString folderNameFromPlistEntry(const QVariantMap &entry);
  static bool isSampleFromPlistEntry(const QVariantMap &entry);
  static QString publicationVersionFromPlistEntry(const QVariantMap &entry);

  // The books array of a list's dictionary, entries that are no dictionary left out.
  static QList<QVariantMap> booksFromContents(const std::optional<QVariantMap> &contents);

private:
  [[nodiscard]] bool writeSidecar(const QVariantMap &sidecar) const;
  void bumpModificationDate() const;

  QString m_path;
  QString m_directory;
};
