#pragma once
// One store sign-in for a context. Its delegate hears once, on the store thread, with the
// response's type: 3 signed in (store requests carry the new identity from then on), 1 cancelled,
// anything else failed.

#include "Foundation/NSError.h"
#include "Store/KSAccountStore.h"
#include "Store/KSAuthenticationContext.h"

#include <memory>
#include <mutex>

class KSAuthenticateRequest;
using KSAuthenticateRequestPtr = std::shared_ptr<KSAuthenticateRequest>;

class KSAuthenticateResponse {
public:
  KSAuthenticateResponse(KSAuthenticateResponseType type, KSAccountPtr account, NSErrorPtr error)
      : m_type(type), m_account(std::move(account)), m_error(std::move(error)) {}
  KSAuthenticateResponseType authenticateResponseType() const { return m_type; }
  const KSAccountPtr &authenticatedAccount() const { return m_account; }
  const NSErrorPtr &error() const { return m_error; }

private:
  KSAuthenticateResponseType m_type;
  KSAccountPtr m_account;
  NSErrorPtr m_error;
};
using KSAuthenticateResponsePtr = std::shared_ptr<const KSAuthenticateResponse>;

class KSAuthenticateRequestDelegate {
public:
  virtual ~KSAuthenticateRequestDelegate() = default;
  virtual void didReceiveResponse(const KSAuthenticateRequestPtr &request,
                                  const KSAuthenticateResponsePtr &response) = 0;
};

class KSAuthenticateRequest : public std::enable_shared_from_this<KSAuthenticateRequest> {
public:
  explicit KSAuthenticateRequest(KSAuthenticationContextPtr context) : m_context(std::move(context)) {}

  const KSAuthenticationContextPtr &authenticationContext() const { return m_context; }
  void setDelegate(std::weak_ptr<KSAuthenticateRequestDelegate> delegate);
  // False when it runs already. The request lives until it has answered.
  bool start();
  // The delegate hears nothing more.
  void cancel();

private:
  KSAuthenticationContextPtr m_context;
  std::mutex m_mutex;
  std::weak_ptr<KSAuthenticateRequestDelegate> m_delegate;
  bool m_running = false;
  unsigned m_generation = 0;
};
