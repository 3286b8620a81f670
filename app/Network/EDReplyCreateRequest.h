#pragma once
// Replies to a discussion.

#include "Network/EDCourseDiscussionRequest.h"
#include "Network/EDReplyResponse.h"

class EDReplyCreateRequest;

class EDReplyCreateRequestDelegate {
public:
  virtual ~EDReplyCreateRequestDelegate() = default;
  // replyCreateRequest:didFinishWithResult:error: — an invalid answer comes with an error.
  virtual void replyCreateRequestDidFinish(const std::shared_ptr<EDReplyCreateRequest> &request,
                                           const EDReplyResponsePtr &result, const NSErrorPtr &error) = 0;
};

class EDReplyCreateRequest : public EDCourseDiscussionRequest {
public:
  EDReplyCreateRequest(QString courseID, QString hostname, QString discussionID, QString body);

  void setDelegate(std::weak_ptr<EDReplyCreateRequestDelegate> delegate) { m_delegate = std::move(delegate); }
  const QString &discussionID() const { return m_discussionID; }
  const QString &body() const { return m_body; }
  const EDCUPRequestPtr &createRequest() const { return keptRequest(); }

  bool hasMinimumRequestInfo() const override;
  void processServerResponseWithData(const std::optional<QByteArray> &data, const NSErrorPtr &error) override;
  void callDelegateWithError(const NSErrorPtr &error) override { callDelegateWithResult(nullptr, error); }
  void callDelegateWithResult(const EDReplyResponsePtr &result, const NSErrorPtr &error);

protected:
  LMRRESTRequestPtr createTeacherRequest() override;
  EDCUPRequestPtr createCUPRequest() override;
  bool shouldProcessAuthForCUPRequest() const override { return true; }
  QString genericErrorDescription() const override;

private:
  std::weak_ptr<EDReplyCreateRequestDelegate> m_delegate;
  QString m_discussionID;
  QString m_body;
};
