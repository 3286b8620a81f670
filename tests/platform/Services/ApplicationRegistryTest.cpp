#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "Services/Applications/ApplicationRegistry.h"
#include "Services/ServiceRegistry.h"

using namespace lumora::test;

namespace {

class ApplicationRegistryTest : public LumoraTest {};

} // namespace

// Reader links open only when the device has the reader; its version comes from the settings.
TEST_F(ApplicationRegistryTest, ReaderLinksNeedTheInstalledReader) {
  writeDeviceSettings({{QStringLiteral("applications.com.zelvar.Paginet"), QStringLiteral("1.5")},
                       {QStringLiteral("applications.com.zelvar.Other"), 3}});
  platform::ServiceRegistry::reset();
  auto registry = platform::ServiceRegistry::service<platform::ApplicationRegistry>();
  EXPECT_EQ(registry->versionOfApplication(platform::kPaginetBundleIdentifier), QStringLiteral("1.5"));
  EXPECT_TRUE(registry->versionOfApplication(QStringLiteral("com.zelvar.Other")).isNull()) << "not a version text";

  const struct {
    const char *url;
    bool opens;
  } cases[] = {
      {"paginet://test", true},
      {"PAGINET://storeid/12", true},
      {"paginetx://test", false},
      {"https://example.test/", false},
      {"", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(registry->canOpenURL(QString::fromLatin1(c.url)), c.opens) << c.url;
  EXPECT_TRUE(registry->openURL(QStringLiteral("paginet://bookid/x")));

  auto device = std::dynamic_pointer_cast<platform::DeviceApplications>(registry);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->openedURLs(), QStringList{QStringLiteral("paginet://bookid/x")});
  device->setVersionOfApplication(QString(), platform::kPaginetBundleIdentifier);
  EXPECT_FALSE(registry->canOpenURL(QStringLiteral("paginet://test"))) << "no reader";
  EXPECT_FALSE(registry->openURL(QStringLiteral("paginet://bookid/x")));
  EXPECT_EQ(device->openedURLs().size(), 1);
}
