#pragma once
// The discussions of a course, or of one of its posts.

#include "Network/EDCourseDiscussionRequest.h"
#include "Network/EDDiscussionResponse.h"

class EDDiscussionsGetRequest;

class EDDiscussionsGetRequestDelegate {
public:
  virtual ~EDDiscussionsGetRequestDelegate() = default;
  // discussionsGetRequest:didFinishWithResult:error: — the valid discussions, or nullopt.
  virtual void discussionsGetRequestDidFinish(const std::shared_ptr<EDDiscussionsGetRequest> &request,
                                              const std::optional<std::vector<EDDiscussionResponsePtr>> &result,
                                              const NSErrorPtr &error) = 0;
};

class EDDiscussionsGetRequest : public EDCourseDiscussionRequest {
public:
  EDDiscussionsGetRequest(QString courseID, QString hostname);
  EDDiscussionsGetRequest(QString postID, QString courseID, QString hostname);

  void setDelegate(std::weak_ptr<EDDiscussionsGetRequestDelegate> delegate) { m_delegate = std::move(delegate); }
  const QString &postID() const { return m_postID; }
  bool shouldProcessAuthRequest() const { return m_processAuth; }
  void setShouldProcessAuthRequest(bool value) { m_processAuth = value; }
  const EDCUPRequestPtr &discussionsRequest() const { return keptRequest(); }

  bool hasMinimumRequestInfo() const override;
  void processServerResponseWithData(const std::optional<QByteArray> &data, const NSErrorPtr &error) override;
  void callDelegateWithError(const NSErrorPtr &error) override { callDelegateWithResult(std::nullopt, error); }
  void callDelegateWithResult(const std::optional<std::vector<EDDiscussionResponsePtr>> &result,
                              const NSErrorPtr &error);

protected:
  LMRRESTRequestPtr createTeacherRequest() override;
  EDCUPRequestPtr createCUPRequest() override;
  bool shouldProcessAuthForCUPRequest() const override { return m_processAuth; }
  QString genericErrorDescription() const override;

private:
  std::weak_ptr<EDDiscussionsGetRequestDelegate> m_delegate;
  QString m_postID;
  bool m_processAuth = false;
};
