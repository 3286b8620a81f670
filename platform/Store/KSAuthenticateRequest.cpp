#include "Store/KSAuthenticateRequest.h"

void KSAuthenticateRequest::setDelegate(std::weak_ptr<KSAuthenticateRequestDelegate> delegate) {
  std::lock_guard lock(m_mutex);
  m_delegate = std::move(delegate);
}

bool KSAuthenticateRequest::start() {
  unsigned generation;
  {
    std::lock_guard lock(m_mutex);
    if (m_running) return false;
    m_running = true;
    generation = ++m_generation;
  }
  auto self = shared_from_this();
  KSAccountStore::defaultStore()->authenticate(
      m_context,
      [self, generation](KSAuthenticateResponseType type, const KSAccountPtr &account, const NSErrorPtr &error) {
        std::shared_ptr<KSAuthenticateRequestDelegate> delegate;
        {
          std::lock_guard lock(self->m_mutex);
          if (generation != self->m_generation) return; // cancelled
          self->m_running = false;
          delegate = self->m_delegate.lock();
        }
        if (delegate)
          delegate->didReceiveResponse(self, std::make_shared<KSAuthenticateResponse>(type, account, error));
      });
  return true;
}

void KSAuthenticateRequest::cancel() {
  std::lock_guard lock(m_mutex);
  m_running = false;
  ++m_generation;
}
