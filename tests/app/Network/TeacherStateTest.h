#pragma once
// A test that starts from no stored teacher state: fresh preferences, credentials in memory, the
// store's accounts faked, and a new account controller and teacher session.

#include "FakeCredentialStorage.h"
#include "FakeStoreAccounts.h"
#include "LumoraTest.h"
#include "ServiceRegistryScope.h"

#include "Foundation/NSUserDefaults.h"
#include "Network/EDStoreAccountController.h"
#include "Network/LMRQXSession.h"
#include "Store/KSAccount.h"

namespace lumora::test {

class TeacherStateTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    NSUserDefaults::resetStandardUserDefaults();
    EDStoreAccountController::setSharedInstance(nullptr);
    LMRQXSession::setSharedInstance(nullptr);
  }
  void TearDown() override {
    processEvents(); // posts queued on the main queue run while their observers are alive
    EDStoreAccountController::setSharedInstance(nullptr);
    LMRQXSession::setSharedInstance(nullptr);
    NSUserDefaults::resetStandardUserDefaults();
    LumoraTest::TearDown();
  }
  static KSAccountPtr account(std::uint64_t id) {
    return std::make_shared<KSAccount>(id, QStringLiteral("teacher%1@lumora.test").arg(id));
  }

  ScopedFake<FakeCredentialStorage> credentials;
  ScopedFake<FakeStoreAccounts> accounts;
};

} // namespace lumora::test
