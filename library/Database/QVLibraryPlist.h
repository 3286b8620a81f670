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
  // The same for a file URL; none for any other URL.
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
  // Replaces the sidecar's deleted names (its other keys kept); false when the write failed.
  [[nodiscard]] bool rewriteSidecarWithDeletes(const QStringList &deletes) const;
  // Sets the list's modification date to now, which its watchers see as a change.
  bool bumpModificationDate() const;
  // Whether `path`'s parent folder is this list's folder (canonical paths).
  bool isPathInDirectory(const QString &path) const;
  // The list's modification date as "~~~~~HH:mm:ss;yyyy-MM-dd"; none without one.
  QString calculateChecksum() const;

  static QString keyNameForBooksArray() { return QStringLiteral("Books"); }
  static QString keyNameForDeletesArray() { return QStringLiteral("Deletes"); }
  static QString keyNameForPath() { return QStringLiteral("Path"); }
  static QString keyNameForAuthor() { return QStringLiteral("Artist"); }
  static QString keyNameForSortAuthor() { return QStringLiteral("Sort Artist"); }
  static QString keyNameForTitle() { return QStringLiteral("Name"); }
  static QString keyNameForSortTitle() { return QStringLiteral("Sort Name"); }
  static QString keyNameForGenre() { return QStringLiteral("Genre"); }
  static QString keyNameForExplicitContent() { return QStringLiteral("isExplicit"); }
  static QString keyNameForStoreId() { return QStringLiteral("s"); }
  static QString keyNameForUniqueId() { return QStringLiteral("Package Hash"); }
  static QString keyNameForAssetType() { return QStringLiteral("AssetType"); }
  static QString keyNameForSubject() { return QStringLiteral("Subject"); }
  static QString keyNameForPublicationVersion() { return QStringLiteral("Publication Version"); }
  static QString keyNameForHumanReadablePublicationVersion() {
    return QStringLiteral("Human Readable Publication Version");
  }
  static QString keyNameForPageProgression() { return QStringLiteral("Page Progression Direction"); }
  static QString keyNameForLanguages() { return QStringLiteral("languages"); }
  static QString keyNameForPrimaryLanguage() { return QStringLiteral("primaryLanguage"); }
  static QString keyNameForScrollDirection() { return QStringLiteral("scroll-axis"); }
  static QString keyNameForCoverWritingMode() { return QStringLiteral("cover-writing-mode"); }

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
  static QString sortAuthorFromPlistEntry(const QVariantMap &entry);
  static QString sortTitleFromPlistEntry(const QVariantMap &entry);
  static QString genreFromPlistEntry(const QVariantMap &entry);
  static bool isExplicitContentFromPlistEntry(const QVariantMap &entry);
  static QString assetTypeFromPlistEntry(const QVariantMap &entry);
  static QString humanReadablePublicationVersionFromPlistEntry(const QVariantMap &entry);
  static QString pageProgressionFromPlistEntry(const QVariantMap &entry);
  // The strings of the array; none when it is no array.
  static QStringList languagesFromPlistEntry(const QVariantMap &entry);
  static QString primaryLanguageFromPlistEntry(const QVariantMap &entry);
  static QString scrollDirectionFromPlistEntry(const QVariantMap &entry);
  static QString coverWritingModeFromPlistEntry(const QVariantMap &entry);
  static QString temporaryItemIdentifierFromPlistEntry(const QVariantMap &entry);
  static QString coverPathFromPlistEntry(const QVariantMap &entry);
  // The first of "languages", else the code of a few "primaryLanguage" names.
  static QString languageFromPlistEntry(const QVariantMap &entry);
  // "Extension", else the extension of "Path".
  static QString extensionFromPlistEntry(const QVariantMap &entry);
  // A thinned variant of the publication ("Flavor" "lrpluspub" or "lrpub").
  static bool isThinnedAssetFromPlistEntry(const QVariantMap &entry);

  // The books array of a list's dictionary, entries that are no dictionary left out.
  static QList<QVariantMap> booksFromContents(const std::optional<QVariantMap> &contents);

private:
  [[nodiscard]] bool writeSidecar(const QVariantMap &sidecar) const;

  QString m_path;
  QString m_directory;
};
