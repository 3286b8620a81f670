#pragma once
// The device's cloud document storage as this platform has it: each container is a folder under
// the data folder's "Library/Mobile Documents/", named by its identifier with "." written as "~".
// Containers exist only while the device setting "cloud.documents" is 1 (off by default). Nothing
// is exchanged with other devices; what the platform's cloud daemon would report about a file
// (downloaded, uploading, conflicts…) is kept with the file and set through
// setUbiquitousItemResourceValue (the device's side; tests use it).

#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"

#include <QString>

#include <optional>

inline const QString NSURLIsUbiquitousItemKey = QStringLiteral("NSURLIsUbiquitousItemKey");
inline const QString NSURLUbiquitousItemHasUnresolvedConflictsKey =
    QStringLiteral("NSURLUbiquitousItemHasUnresolvedConflictsKey");
inline const QString NSURLUbiquitousItemIsDownloadedKey = QStringLiteral("NSURLUbiquitousItemIsDownloadedKey");
inline const QString NSURLUbiquitousItemIsDownloadingKey = QStringLiteral("NSURLUbiquitousItemIsDownloadingKey");
inline const QString NSURLUbiquitousItemIsUploadedKey = QStringLiteral("NSURLUbiquitousItemIsUploadedKey");
inline const QString NSURLUbiquitousItemIsUploadingKey = QStringLiteral("NSURLUbiquitousItemIsUploadingKey");

namespace platform {

// The device setting that switches cloud documents on (integer 1).
inline const QString kDeviceSettingCloudDocuments = QStringLiteral("cloud.documents");

// <data folder>/Library/Mobile Documents
QString ubiquityContainersDirectory();
// The container folder (made when missing) as a folder URL; nil while cloud documents are off, for
// an identifier that cannot be a folder name, or when the folder cannot be made. An empty
// identifier names the application's first container, "default".
NSURL URLForUbiquityContainerIdentifier(const QString &identifier);
// A file or folder inside a container (symbolic links resolved), while cloud documents are on.
bool isUbiquitousItemAtURL(const NSURL &url);
// Asks for the item's contents: an item that is not downloaded becomes downloaded (its bytes are
// already here). Fails for an item that is not in a container or does not exist.
[[nodiscard]] bool startDownloadingUbiquitousItemAtURL(const NSURL &url, NSErrorPtr *error = nullptr);
// One of the six keys above: nullopt (and the error) for another key or an item that is missing.
// Items outside a container answer NO to all. An item starts downloaded and uploaded, without
// conflicts and not transferring.
[[nodiscard]] std::optional<bool> ubiquitousItemResourceValue(const NSURL &url, const QString &key,
                                                              NSErrorPtr *error = nullptr);
// The device's side: records what the cloud daemon reports for an item in a container (not
// NSURLIsUbiquitousItemKey, which the item's place decides).
[[nodiscard]] bool setUbiquitousItemResourceValue(const NSURL &url, const QString &key, bool value,
                                                  NSErrorPtr *error = nullptr);

} // namespace platform
