#include "FakeStoreAccounts.h"

#include "Foundation/NSNotificationCenter.h"
#include "Store/KSStoreThread.h"

namespace lumora::test {

KSAccountPtr FakeStoreAccounts::activeAccount() const {
  std::lock_guard lock(m_mutex);
  return m_active;
}

std::vector<KSAccountPtr> FakeStoreAccounts::accounts() const {
  std::lock_guard lock(m_mutex);
  if (!m_active) return {};
  return {m_active};
}

void FakeStoreAccounts::reloadAccounts() {
  std::lock_guard lock(m_mutex);
  ++m_reloads;
}

QByteArray FakeStoreAccounts::sessionTokenForAccount(const KSAccount &account) const {
  std::lock_guard lock(m_mutex);
  return m_active && m_active->uniqueIdentifier() == account.uniqueIdentifier() ? m_token : QByteArray();
}

void FakeStoreAccounts::switchTo(KSAccountPtr account, const QByteArray &token) {
  bool changed;
  {
    std::lock_guard lock(m_mutex);
    changed = (m_active ? m_active->uniqueIdentifier() : 0) != (account ? account->uniqueIdentifier() : 0);
    m_active = std::move(account);
    m_token = token;
  }
  if (changed)
    NSNotificationCenter::defaultCenter()->postNotificationName(KSAccountStoreChangedNotification, shared_from_this());
}

void FakeStoreAccounts::setNextAnswer(KSAuthenticateResponseType type, KSAccountPtr account, const QByteArray &token) {
  std::lock_guard lock(m_mutex);
  m_next = type;
  m_nextAccount = std::move(account);
  m_nextToken = token;
}

int FakeStoreAccounts::promptCount() const {
  std::lock_guard lock(m_mutex);
  return m_prompts;
}

int FakeStoreAccounts::reloadCount() const {
  std::lock_guard lock(m_mutex);
  return m_reloads;
}

KSAuthenticationContextPtr FakeStoreAccounts::lastContext() const {
  std::lock_guard lock(m_mutex);
  return m_lastContext;
}

void FakeStoreAccounts::authenticate(const KSAuthenticationContextPtr &context, AuthenticationCompletion completion) {
  KSAuthenticateResponseType type;
  KSAccountPtr account;
  QByteArray token;
  {
    std::lock_guard lock(m_mutex);
    ++m_prompts;
    m_lastContext = context;
    type = m_next;
    account = m_nextAccount;
    token = m_nextToken;
  }
  auto self = std::static_pointer_cast<FakeStoreAccounts>(shared_from_this());
  platform::performOnStoreThread([self, type, account, token, completion] {
    if (type == KSAuthenticateResponseTypeSignedIn) self->switchTo(account, token);
    completion(type, type == KSAuthenticateResponseTypeSignedIn ? account : nullptr, nullptr);
  });
}

} // namespace lumora::test
