#pragma once
// The application registry in memory for tests of its callers: applications installed by the
// test, opens and launches recorded (ApplicationRegistry keeps them), writes that can be made to
// fail.

#include "Services/Applications/ApplicationRegistry.h"

#include <gtest/gtest.h>

#include <atomic>

namespace lumora::test {

class FakeApplicationRegistry : public platform::ApplicationRegistry {
public:
  using Service = platform::ApplicationRegistry;

  // Installs (or replaces) the application; schemes as installApplication takes them.
  void install(const QString &bundleIdentifier, const QString &version, const QString &displayName = QString(),
               const QStringList &schemes = {}) {
    const bool kept = installApplication({bundleIdentifier, displayName, version, schemes});
    EXPECT_TRUE(kept) << bundleIdentifier.toStdString();
  }
  void uninstall(const QString &bundleIdentifier) { EXPECT_TRUE(removeApplication(bundleIdentifier)); }
  // Every later change fails as a full disk would.
  void setWritesFail(bool fail) { m_writesFail = fail; }

protected:
  bool keep(const QList<platform::InstalledApplication> &) override { return !m_writesFail; }

private:
  std::atomic<bool> m_writesFail{false};
};

} // namespace lumora::test
