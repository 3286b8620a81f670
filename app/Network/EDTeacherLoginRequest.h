#pragma once
// The store-authenticated teacher login: fetches the bootstrap operations when they are not yet
// known, sends the "auth" operation through the store (a sign-in that always asks the password),
// keeps the session token of the answer and hands the login answer to its block on the main queue.
// Used once; whoever sends it keeps it until its block has run.

#include "Network/EDCUPRequest.h"
#include "Network/LMRLoginResponse.h"

#include <functional>
#include <memory>

class EDTeacherLoginRequest;
using EDTeacherLoginRequestPtr = std::shared_ptr<EDTeacherLoginRequest>;

class EDTeacherLoginRequest : public EDCUPRequestDelegate, public std::enable_shared_from_this<EDTeacherLoginRequest> {
public:
  using LoginResponseBlock = std::function<void(const LMRLoginResponsePtr &response, const NSErrorPtr &error)>;

  const LoginResponseBlock &loginResponseBlock() const { return m_loginResponseBlock; }
  void setLoginResponseBlock(LoginResponseBlock block) { m_loginResponseBlock = std::move(block); }
  const EDCUPRequestPtr &loginRequest() const { return m_loginRequest; }
  void setLoginRequest(const EDCUPRequestPtr &request) { m_loginRequest = request; }
  const KSURLConnectionResponsePtr &response() const { return m_response; }
  void setResponse(const KSURLConnectionResponsePtr &response) { m_response = response; }

  void send();
  void makeRequest();
  void callBlockWithGenericError();
  void callBlockWithError(const NSErrorPtr &error);

  // EDCUPRequestDelegate
  void didReceiveResponse(const KSURLConnectionRequestPtr &connection,
                          const KSURLConnectionResponsePtr &response) override;
  void didFinishWithData(const EDCUPRequestPtr &request, const std::optional<QByteArray> &data,
                         const NSErrorPtr &error) override;

private:
  LoginResponseBlock m_loginResponseBlock;
  EDCUPRequestPtr m_loginRequest;
  KSURLConnectionResponsePtr m_response;
};
