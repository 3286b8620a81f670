#include "Services/Restrictions/RestrictionsService.h"

#include "Services/DeviceSettings.h"

#include <QtDebug>

namespace platform {

namespace {
const QString kRestrictionsPrefix = QStringLiteral("restrictions.");
}

std::shared_ptr<RestrictionsService> RestrictionsService::makeSubstitute() {
  return std::make_shared<DeviceRestrictions>();
}

DeviceRestrictions::DeviceRestrictions() {
  NSErrorPtr error;
  const auto readable = readDeviceSettingsIfReadable(&error);
  if (!readable) {
    qWarning().noquote() << "DeviceSettings: every feature restricted, the settings are unreadable:"
                         << (error ? error->localizedDescription() : deviceSettingsPath());
    m_unnamed = kRestrictionRestricted;
    return;
  }
  const QVariantMap &settings = *readable;
  for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
    if (!it.key().startsWith(kRestrictionsPrefix)) continue;
    const int type = it.value().metaType().id();
    bool whole = false;
    const qlonglong value = it.value().toLongLong(&whole);
    if ((type != QMetaType::LongLong && type != QMetaType::Int && type != QMetaType::ULongLong) || !whole ||
        value < 0 || value > 0xffff) {
      qWarning().noquote() << "DeviceSettings:" << it.key() << "is not a small integer; restricted";
      m_values.insert(it.key().mid(kRestrictionsPrefix.size()), kRestrictionRestricted);
      continue;
    }
    m_values.insert(it.key().mid(kRestrictionsPrefix.size()), int(value));
  }
}

int DeviceRestrictions::valueForRestriction(const QString &restriction) const {
  std::lock_guard lock(m_mutex);
  return m_values.value(restriction, m_unnamed);
}

void DeviceRestrictions::setValueForRestriction(int value, const QString &restriction) {
  std::lock_guard lock(m_mutex);
  m_values.insert(restriction, value);
}

} // namespace platform
