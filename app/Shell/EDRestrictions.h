#pragma once
// The device restrictions the application obeys (explicit content, installing applications, the
// book store). The shell registers where they come from; without a source everything is allowed.

#include <QString>

#include <memory>

inline const QString kEDRestrictionExplicitContent = QStringLiteral("explicitContent");
inline const QString kEDRestrictionAppInstallation = QStringLiteral("appInstallation");
inline const QString kEDRestrictionBookstore = QStringLiteral("bookstore");

class EDRestrictionsSource {
public:
  virtual ~EDRestrictionsSource() = default;
  // 1: allowed; any other value: restricted.
  virtual int valueForRestriction(const QString &restriction) const = 0;
};

void EDSetRestrictionsSource(std::shared_ptr<EDRestrictionsSource> source);

bool EDExplicitContentAllowed();
bool EDAppInstallationAllowed();
bool EDBookstoreAllowed();
