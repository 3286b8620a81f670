#pragma once
// The replies of one discussion.

#include "Network/EDCourseDiscussionRequest.h"
#include "Network/EDReplyResponse.h"

class EDRepliesGetRequest;

class EDRepliesGetRequestDelegate {
public:
  virtual ~EDRepliesGetRequestDelegate() = default;
  // repliesGetRequest:didFinishWithResult:error: — the valid replies, or nullopt.
  virtual void repliesGetRequestDidFinish(const std::shared_ptr<EDRepliesGetRequest> &request,
                                          const std::optional<std::vector<EDReplyResponsePtr>> &result,
                                          const NSErrorPtr &error) = 0;
};

class EDRepliesGetRequest : public EDCourseDiscussionRequest {
public:
  EDRepliesGetRequest(QString courseID, QString hostname, QString discussionID);

  void setDelegate(std::weak_ptr<EDRepliesGetRequestDelegate> delegate) { m_delegate = std::move(delegate); }
  const QString &discussionID() const { return m_discussionID; }
  bool shouldProcessAuthRequest() const { return m_processAuth; }
  void setShouldProcessAuthRequest(bool value) { m_processAuth = value; }
  const EDCUPRequestPtr &repliesRequest() const { return keptRequest(); }

  bool hasMinimumRequestInfo() const override;
  void processServerResponseWithData(const std::optional<QByteArray> &data, const NSErrorPtr &error) override;
  void callDelegateWithError(const NSErrorPtr &error) override { callDelegateWithResult(std::nullopt, error); }
  void callDelegateWithResult(const std::optional<std::vector<EDReplyResponsePtr>> &result, const NSErrorPtr &error);

protected:
  LMRRESTRequestPtr createTeacherRequest() override;
  EDCUPRequestPtr createCUPRequest() override;
  bool shouldProcessAuthForCUPRequest() const override { return m_processAuth; }
  QString genericErrorDescription() const override;

private:
  std::weak_ptr<EDRepliesGetRequestDelegate> m_delegate;
  QString m_discussionID;
  bool m_processAuth = false;
};
