#include "FakeAddressBook.h"
#include "FakeCredentialStorage.h"
#include "FakeRestrictions.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "Foundation/NSPathUtilities.h"
#include "Services/AddressBook/ABAddressBook.h"
#include "Services/Credentials/CredentialStore.h"
#include "Services/Restrictions/RestrictionsService.h"
#include "Services/ServiceRegistry.h"

#include <QTemporaryDir>

#include <thread>

using namespace lumora::test;
using platform::ServiceRegistry;

namespace {

class ServiceRegistryTest : public LumoraTest {};

TEST_F(ServiceRegistryTest, AFakeReplacesOneServiceAndTheSubstituteComesBack) {
  const auto credentials = ServiceRegistry::service<platform::CredentialStorage>();
  ASSERT_TRUE(std::dynamic_pointer_cast<platform::CredentialStore>(credentials));
  EXPECT_EQ(ServiceRegistry::service<platform::CredentialStorage>(), credentials); // made once
  const auto restrictions = ServiceRegistry::service<platform::RestrictionsService>();
  ASSERT_TRUE(std::dynamic_pointer_cast<platform::DeviceRestrictions>(restrictions));
  ASSERT_TRUE(
      std::dynamic_pointer_cast<platform::LocaleAddressBook>(ServiceRegistry::service<platform::ABAddressBook>()));
  {
    ScopedFake<FakeRestrictions> fake;
    EXPECT_EQ(ServiceRegistry::service<platform::RestrictionsService>(), fake.get());
    EXPECT_EQ(ServiceRegistry::service<platform::CredentialStorage>(), credentials); // untouched
  }
  const auto again = ServiceRegistry::service<platform::RestrictionsService>();
  EXPECT_TRUE(std::dynamic_pointer_cast<platform::DeviceRestrictions>(again));
}

TEST_F(ServiceRegistryTest, SubstitutesFollowTheDataFolderInstalledBackendsStay) {
  ScopedFake<FakeCredentialStorage> fake;
  const auto restrictions = ServiceRegistry::service<platform::RestrictionsService>();
  const auto book = ServiceRegistry::service<platform::ABAddressBook>();
  QTemporaryDir other;
  ASSERT_TRUE(other.isValid());
  platform::setDataDirectory(other.path());
  EXPECT_NE(ServiceRegistry::service<platform::RestrictionsService>(), restrictions);
  EXPECT_NE(ServiceRegistry::service<platform::ABAddressBook>(), book);
  EXPECT_EQ(ServiceRegistry::service<platform::CredentialStorage>(), fake.get());
  const auto store =
      std::dynamic_pointer_cast<platform::CredentialStore>(platform::CredentialStorage::makeSubstitute());
  EXPECT_EQ(store->folder(), other.path() + QStringLiteral("/Library/Credentials"));
  platform::setDataDirectory(dataDir());
}

TEST_F(ServiceRegistryTest, ThreadsRacingForASubstituteAllGetTheSameOne) {
  ServiceRegistry::install(std::shared_ptr<platform::ABAddressBook>());
  std::vector<std::shared_ptr<platform::ABAddressBook>> seen(8);
  std::vector<std::thread> threads;
  for (auto &slot : seen)
    threads.emplace_back([&slot] { slot = ServiceRegistry::service<platform::ABAddressBook>(); });
  for (auto &t : threads)
    t.join();
  for (const auto &s : seen)
    EXPECT_EQ(s, seen.front());
}

} // namespace
