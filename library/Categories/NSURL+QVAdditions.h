#pragma once
// Additions to URLs: query and fragment dictionaries, a scheme swap, path helpers, the remote
// modification date, extended attributes of local files and store item identifiers.

#include "Foundation/NSDate.h"
#include "Foundation/NSURL.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace QV {

// Decoded keys to decoded values; a key without "=" maps to the null value (NSNull).
QVariantMap percentEncodedStringToDictionary(const QString &text);
// Escaped "k=v" pairs joined by "&" in the dictionary's order; a null value writes the key alone.
QString dictionaryToEscapedQueryString(const QVariantMap &dictionary);

NSURL URLByAppendingQueryString(const NSURL &url, const QVariantMap &dictionary);
NSURL URLByAppendingHashString(const NSURL &url, const QVariantMap &dictionary);
NSURL URLByReplacingWithScheme(const NSURL &url, const QString &scheme);
QString href(const NSURL &url);
QString unescapedPath(const NSURL &url);
// The "Last-Modified" date from a HEAD request; blocks the calling thread.
std::optional<NSDate> lastModifiedDateOfResource(const NSURL &url);
// Extended attributes of the file at the URL's path (in the user namespace when the name has no
// namespace of its own).
QString xattrNamed(const NSURL &url, const QString &name);
[[nodiscard]] int setXattr(const NSURL &url, const QString &value, const QString &name);

// The store product sheet's key for the item identifier.
inline const QString QVStoreProductParameterITunesItemIdentifier = QStringLiteral("id");
// The sheet's parameters with the identifier as a number; null when the link names no item.
std::optional<QVariantMap> storeSheetQueryDictionary(const NSURL &url);
long long cleanUrlToStoreId(const NSURL &url);
long long cleanUrlToStoreTrackId(const NSURL &url);
QString cleanUrlToEpisodeGuid(const NSURL &url);

} // namespace QV
