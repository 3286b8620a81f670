#pragma once
// The read statuses of a course's discussions, from the course or from an earlier answer's
// refresh URL.

#include "Network/EDCourseDiscussionRequest.h"
#include "Network/EDDiscussionStatusResponse.h"

class EDDiscussionStatusGetRequest;

class EDDiscussionStatusGetRequestDelegate {
public:
  virtual ~EDDiscussionStatusGetRequestDelegate() = default;
  // discussionStatusRequest:didFinishWithResult:error: — an invalid answer comes with an error.
  virtual void discussionStatusRequestDidFinish(const std::shared_ptr<EDDiscussionStatusGetRequest> &request,
                                                const EDDiscussionStatusResponsePtr &result,
                                                const NSErrorPtr &error) = 0;
};

class EDDiscussionStatusGetRequest : public EDCourseDiscussionRequest {
public:
  EDDiscussionStatusGetRequest(QString courseID, QString hostname);
  // initWithRefreshURL: — no course, so always the store-authenticated path.
  explicit EDDiscussionStatusGetRequest(NSURL refreshURL);

  void setDelegate(std::weak_ptr<EDDiscussionStatusGetRequestDelegate> delegate) { m_delegate = std::move(delegate); }
  const NSURL &refreshURL() const { return m_refreshURL; }
  bool shouldProcessAuthRequest() const { return m_processAuth; }
  void setShouldProcessAuthRequest(bool value) { m_processAuth = value; }
  const EDCUPRequestPtr &discussionStatusRequest() const { return keptRequest(); }

  bool hasMinimumRequestInfo() const override;
  void processServerResponseWithData(const std::optional<QByteArray> &data, const NSErrorPtr &error) override;
  void callDelegateWithError(const NSErrorPtr &error) override { callDelegateWithResult(nullptr, error); }
  void callDelegateWithResult(const EDDiscussionStatusResponsePtr &result, const NSErrorPtr &error);

protected:
  LMRRESTRequestPtr createTeacherRequest() override;
  EDCUPRequestPtr createCUPRequest() override;
  bool shouldProcessAuthForCUPRequest() const override { return m_processAuth; }
  QString genericErrorDescription() const override;

private:
  std::weak_ptr<EDDiscussionStatusGetRequestDelegate> m_delegate;
  NSURL m_refreshURL;
  bool m_processAuth = false;
};
