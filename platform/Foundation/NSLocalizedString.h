#pragma once
// Localized string tables: resources/<language>.lproj/<table>.strings of a bundle ("Localizable"
// when no table is named), in the old-style "key" = "value"; format with /* */ and // comments,
// UTF-8 or UTF-16 with a byte-order mark. The language is the first of the user's preferred
// languages (NSLocale::preferredLanguages) that the bundle has, else "en", else "Base", else the table at the resource
// folder's top. A key the table lacks shows as the given value, or as the key itself when that is empty.

#include "NSBundle.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <optional>

// The bundle's localizedStringForKey:value:table:.
QString NSBundleLocalizedStringForKey(const NSBundle &bundle, const QString &key, const QString &value,
                                      const QString &table);

inline QString NSLocalizedStringWithDefaultValue(const QString &key, const QString &table, const NSBundle &bundle,
                                                 const QString &value, const QString & /*comment*/) {
  return NSBundleLocalizedStringForKey(bundle, key, value, table);
}
inline QString NSLocalizedStringFromTable(const QString &key, const QString &table, const QString & /*comment*/) {
  return NSBundleLocalizedStringForKey(*NSBundle::mainBundle(), key, {}, table);
}
// The main bundle's main table, with the key as name and an empty default.
inline QString NSLocalizedString(const QString &key, const QString & /*comment*/ = {}) {
  return NSBundleLocalizedStringForKey(*NSBundle::mainBundle(), key, {}, {});
}

// The entries of a .strings file; nothing when it does not parse (with the line in `error`).
std::optional<QMap<QString, QString>> NSStringsTableFromData(const QByteArray &data, QString *error = nullptr);

// Tests: entries that the main bundle's main table answers before its files (empty clears them).
void NSLocalizedStringSetMainTableForTesting(const QVariantMap &entries);
