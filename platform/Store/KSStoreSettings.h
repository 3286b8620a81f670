#pragma once
// Where the store substitute talks to and what it trusts: the store host patterns that may
// receive the store identity, the sign-in URL and the URL bag's document. One setting for the
// process, read on any thread; the developer settings and the tests set it.

#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct KSStoreSettings {
  // Host names, or "*.domain" for every host under the domain (not the domain itself).
  QStringList trustedHostPatterns{QStringLiteral("*.lumora.test")};
  // The media hosts (same pattern form): store pages may show their pictures, sent without the
  // identity unless a host is also trusted.
  QStringList mediaHostPatterns{QStringLiteral("*.lumora-cdn.test")};
  NSURL signInURL = NSURL::URLWithString(QStringLiteral("https://store.lumora.test/signin"));
  NSURL bagURL = NSURL::URLWithString(QStringLiteral("https://store.lumora.test/store/bag.plist"));
  // The catalogue's host: its /lookup, /personalize, /buy and /software-updates answer.
  NSURL catalogueURL = NSURL::URLWithString(QStringLiteral("https://store.lumora.test"));
  // Not empty: the catalogue JSON file at this path answers instead of the host (offline).
  QString catalogueFile;
  // The device's store front; null when none is known.
  QString storeFrontIdentifier = QStringLiteral("1000-1");

  static KSStoreSettings current();
  static void setCurrent(const KSStoreSettings &settings);
};

namespace platform {

// Library/Store under the data folder, made owner-only (0700) on first use.
[[nodiscard]] QString storeDirectory(NSErrorPtr *error = nullptr);
// Writes the file under the store folder owner-only (0600) and atomically.
[[nodiscard]] bool writeStoreFile(const QString &name, const QByteArray &contents, NSErrorPtr *error = nullptr);

} // namespace platform
