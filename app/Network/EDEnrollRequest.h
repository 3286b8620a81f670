#pragma once
// Joins a course through its join URL.

#include "Network/EDDiscussionRequestBase.h"
#include "Network/EDEnrollRequestResult.h"

class EDEnrollRequest;

class EDEnrollRequestDelegate {
public:
  virtual ~EDEnrollRequestDelegate() = default;
  // enrollRequest:didFinishWithResult:error: — the status counts even when an error comes with it.
  virtual void enrollRequestDidFinish(const std::shared_ptr<EDEnrollRequest> &request,
                                      const EDEnrollRequestResultPtr &result, const NSErrorPtr &error) = 0;
};

class EDEnrollRequest : public EDDiscussionRequestBase {
public:
  explicit EDEnrollRequest(NSURL joinURL);

  void setDelegate(std::weak_ptr<EDEnrollRequestDelegate> delegate) { m_delegate = std::move(delegate); }
  const NSURL &joinURL() const { return m_joinURL; }
  const EDCUPRequestPtr &joinRequest() const { return keptRequest(); }

  bool hasMinimumRequestInfo() const override { return true; }
  void processServerResponseWithData(const std::optional<QByteArray> &data, const NSErrorPtr &error) override;
  void callDelegateWithError(const NSErrorPtr &error) override { callDelegateWithResult(nullptr, error); }
  void callDelegateWithResult(const EDEnrollRequestResultPtr &result, const NSErrorPtr &error);

protected:
  QString courseIDForPath() const override { return QString(); }
  LMRRESTRequestPtr createTeacherRequest() override { return nullptr; }
  EDCUPRequestPtr createCUPRequest() override { return EDCUPRequest::requestForEnrollmentWithJoinURL(m_joinURL); }
  bool shouldProcessAuthForCUPRequest() const override { return true; }
  QString genericErrorDescription() const override;

private:
  QString joinURLText() const;

  std::weak_ptr<EDEnrollRequestDelegate> m_delegate;
  NSURL m_joinURL;
};
