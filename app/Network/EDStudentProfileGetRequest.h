#pragma once
// The signed-in student's profile, never signing in again.

#include "Network/EDDiscussionRequestBase.h"
#include "Network/EDStudentProfileResponse.h"

class EDStudentProfileGetRequest;

class EDStudentProfileGetRequestDelegate {
public:
  virtual ~EDStudentProfileGetRequestDelegate() = default;
  // profileGetRequest:didFinishWithResult:error: — an invalid profile comes with an error.
  virtual void profileGetRequestDidFinish(const std::shared_ptr<EDStudentProfileGetRequest> &request,
                                          const EDStudentProfileResponsePtr &result, const NSErrorPtr &error) = 0;
};

class EDStudentProfileGetRequest : public EDDiscussionRequestBase {
public:
  EDStudentProfileGetRequest();

  void setDelegate(std::weak_ptr<EDStudentProfileGetRequestDelegate> delegate) { m_delegate = std::move(delegate); }
  // Filled by send.
  const QString &personID() const { return m_personID; }
  const EDCUPRequestPtr &profileRequest() const { return keptRequest(); }

  bool hasMinimumRequestInfo() const override;
  void processServerResponseWithData(const std::optional<QByteArray> &data, const NSErrorPtr &error) override;
  void callDelegateWithError(const NSErrorPtr &error) override { callDelegateWithResult(nullptr, error); }
  void callDelegateWithResult(const EDStudentProfileResponsePtr &result, const NSErrorPtr &error);

protected:
  void willSend() override;
  QString courseIDForPath() const override { return QString(); }
  LMRRESTRequestPtr createTeacherRequest() override { return nullptr; }
  EDCUPRequestPtr createCUPRequest() override { return EDCUPRequest::requestForStudentProfile(); }
  bool shouldProcessAuthForCUPRequest() const override { return false; }
  QString genericErrorDescription() const override { return QString(); }

private:
  std::weak_ptr<EDStudentProfileGetRequestDelegate> m_delegate;
  QString m_personID;
};
