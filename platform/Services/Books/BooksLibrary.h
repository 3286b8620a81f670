#pragma once
// The e-book reader's side of the device: its folders under Media/Books of the data folder, the
// notifications it posts on the system-wide centre around a sync of books from a computer, and the
// annotation sidecars the two applications exchange there. The reader is another party: whatever
// it wrote is read bounded and checked, and what we write there is for this user only.

#include "Foundation/NSError.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace platform {

inline const QString kBooksSyncBeganNotification = QStringLiteral("com.zelvar.sync.books.began");
inline const QString kBooksSyncFinishedNotification = QStringLiteral("com.zelvar.sync.books.finished");
inline const QString kReaderSidecarName = QStringLiteral("com.zelvar.paginet-sync.plist");

// Foreign property lists larger or deeper than this, or standing for more objects (each counted
// once per reference to it), are refused.
inline constexpr qint64 kMaxForeignListBytes = 8 * 1024 * 1024;
inline constexpr int kMaxForeignListDepth = 32;
inline constexpr quint64 kMaxForeignListObjects = 1024 * 1024;

QString booksDirectory();
QString booksPurchasesDirectory();
QString readerSidecarPath();
// Ours: the bundle identifier in lower case followed by "-sync.plist".
QString ownSidecarPath(const QString &bundleIdentifier);

// A dictionary another party wrote, in any format: none when the file is missing; a file that is
// too large, too deep, no dictionary, or whose `arrayKey` (when given and present) is no array of
// `element` values is refused with one line in the log.
[[nodiscard]] std::optional<QVariantMap> readForeignPropertyList(const QString &path, const QString &arrayKey = {},
                                                                 int element = 0);

// Media/Books/Purchases/Purchases.plist, where the store files the books it delivers.
QString booksPurchasesListPath();
// Adds an entry (its "Path" a file name in the purchases folder) to the "Books" array of the
// purchases list, replacing one with the same path; written atomically. False (logged) when the
// list cannot be read as such a list or written: an unreadable list is never replaced.
[[nodiscard]] bool addBooksPurchasesEntry(const QVariantMap &entry);

// Written binary and atomically, readable by this user only; false (logged) on failure.
[[nodiscard]] bool writeOwnSidecar(const QVariantMap &plist, const QString &path, NSErrorPtr *error = nullptr);

} // namespace platform
