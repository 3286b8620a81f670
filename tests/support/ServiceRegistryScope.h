#pragma once
// Test helpers for the platform's services: install a backend (usually a fake) for one test, and
// write the device files the substitutes read.

#include "Services/ServiceRegistry.h"

#include <QString>
#include <QVariantMap>

#include <memory>

namespace lumora::test {

// Installs `backend` as Service while the scope lives, then puts the substitute back. The other
// services are left as they are.
template <class Service, class Backend = Service> class ScopedService {
public:
  explicit ScopedService(std::shared_ptr<Backend> backend) : m_backend(std::move(backend)) {
    platform::ServiceRegistry::install<Service>(m_backend);
  }
  ~ScopedService() { platform::ServiceRegistry::install<Service>(std::shared_ptr<Service>()); }
  ScopedService(const ScopedService &) = delete;
  ScopedService &operator=(const ScopedService &) = delete;

  Backend &operator*() const { return *m_backend; }
  Backend *operator->() const { return m_backend.get(); }
  const std::shared_ptr<Backend> &get() const { return m_backend; }

private:
  std::shared_ptr<Backend> m_backend;
};

// A new fake installed in the place of the service it fakes (Fake::Service) for the scope.
template <class Fake> class ScopedFake : public ScopedService<typename Fake::Service, Fake> {
public:
  ScopedFake() : ScopedService<typename Fake::Service, Fake>(std::make_shared<Fake>()) {}
};

// Writes Library/DeviceSettings.plist of the current data folder and drops the restrictions,
// address-book and calendar-store backends, so the next use makes substitutes that read the new settings.
void writeDeviceSettings(const QVariantMap &settings);
// Writes Library/ManagedPreferences/<domain>.plist as device management or another application
// would, and forgets the standard user defaults so they read it again.
void writeManagedPreferences(const QString &domain, const QVariantMap &values);

} // namespace lumora::test
