#pragma once
// Starts a discussion of a course or of one of its posts.

#include "Network/EDCourseDiscussionRequest.h"
#include "Network/EDDiscussionResponse.h"

class EDDiscussionCreateRequest;

class EDDiscussionCreateRequestDelegate {
public:
  virtual ~EDDiscussionCreateRequestDelegate() = default;
  // discussionCreateRequest:didFinishWithResult:error: — an invalid answer comes with an error.
  virtual void discussionCreateRequestDidFinish(const std::shared_ptr<EDDiscussionCreateRequest> &request,
                                                const EDDiscussionResponsePtr &result, const NSErrorPtr &error) = 0;
};

class EDDiscussionCreateRequest : public EDCourseDiscussionRequest {
public:
  EDDiscussionCreateRequest(QString courseID, QString hostname, QString title);

  void setDelegate(std::weak_ptr<EDDiscussionCreateRequestDelegate> delegate) { m_delegate = std::move(delegate); }
  const QString &title() const { return m_title; }
  const QString &postID() const { return m_postID; }
  void setPostID(const QString &value) { m_postID = value; }
  const QString &body() const { return m_body; }
  void setBody(const QString &value) { m_body = value; }
  const EDCUPRequestPtr &createRequest() const { return keptRequest(); }

  bool hasMinimumRequestInfo() const override;
  void processServerResponseWithData(const std::optional<QByteArray> &data, const NSErrorPtr &error) override;
  void callDelegateWithError(const NSErrorPtr &error) override { callDelegateWithResult(nullptr, error); }
  void callDelegateWithResult(const EDDiscussionResponsePtr &result, const NSErrorPtr &error);

protected:
  LMRRESTRequestPtr createTeacherRequest() override;
  EDCUPRequestPtr createCUPRequest() override;
  bool shouldProcessAuthForCUPRequest() const override { return true; }
  QString genericErrorDescription() const override;

private:
  std::weak_ptr<EDDiscussionCreateRequestDelegate> m_delegate;
  QString m_title;
  QString m_postID;
  QString m_body;
};
