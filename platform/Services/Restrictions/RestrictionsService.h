#pragma once
// The device's restrictions (parental controls, device management) the application obeys. A
// restriction's value is 1 when the feature is allowed; any other value restricts it.

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

namespace platform {

inline const QString kRestrictionExplicitContent = QStringLiteral("explicitContent");
inline const QString kRestrictionAppInstallation = QStringLiteral("appInstallation");
inline const QString kRestrictionBookstore = QStringLiteral("bookstore");

inline constexpr int kRestrictionAllowed = 1;
inline constexpr int kRestrictionRestricted = 2;

class RestrictionsService {
public:
  virtual ~RestrictionsService() = default;
  static std::shared_ptr<RestrictionsService> makeSubstitute();

  virtual int valueForRestriction(const QString &restriction) const = 0;
};

// The substitute: the values under "restrictions.<name>" of the device settings, read when it is
// made; a restriction the settings do not name is allowed. Restrictions fail closed: a value that
// is no small integer restricts its feature, and a settings file that cannot be read (damaged, too
// large, no dictionary) restricts every feature.
class DeviceRestrictions final : public RestrictionsService {
public:
  DeviceRestrictions();

  int valueForRestriction(const QString &restriction) const override;
  // For tests: overrides the settings' value until the substitute is made again.
  void setValueForRestriction(int value, const QString &restriction);

private:
  mutable std::mutex m_mutex;
  QHash<QString, int> m_values;
  int m_unnamed = kRestrictionAllowed;
};

} // namespace platform
