#pragma once
// Follows or unfollows a discussion (type 0) or a post (type 1).

#include "Network/EDCourseDiscussionRequest.h"

class EDFollowRequest;

class EDFollowRequestDelegate {
public:
  virtual ~EDFollowRequestDelegate() = default;
  // followRequest:didFinishWithError: — nil for success.
  virtual void followRequestDidFinish(const std::shared_ptr<EDFollowRequest> &request, const NSErrorPtr &error) = 0;
};

class EDFollowRequest : public EDCourseDiscussionRequest {
public:
  EDFollowRequest(bool follow, qint32 followType, QString itemID, QString courseID, QString hostname);
  // initWithFollow:discussionID:courseID:hostname: and initWithFollow:postID:courseID:hostname:.
  static std::shared_ptr<EDFollowRequest> initWithFollowDiscussionID(bool follow, const QString &discussionID,
                                                                     const QString &courseID, const QString &hostname);
  static std::shared_ptr<EDFollowRequest> initWithFollowPostID(bool follow, const QString &postID,
                                                               const QString &courseID, const QString &hostname);

  void setDelegate(std::weak_ptr<EDFollowRequestDelegate> delegate) { m_delegate = std::move(delegate); }
  bool follow() const { return m_follow; }
  qint32 followType() const { return m_followType; }
  void setFollowType(qint32 type) { m_followType = type; }
  const QString &discussionID() const { return m_discussionID; }
  const QString &postID() const { return m_postID; }
  const EDCUPRequestPtr &followRequest() const { return keptRequest(); }

  bool hasMinimumRequestInfo() const override;
  void processServerResponseWithData(const std::optional<QByteArray> &data, const NSErrorPtr &error) override;
  void callDelegateWithError(const NSErrorPtr &error) override;

protected:
  LMRRESTRequestPtr createTeacherRequest() override;
  EDCUPRequestPtr createCUPRequest() override;
  bool shouldProcessAuthForCUPRequest() const override { return true; }
  QString genericErrorDescription() const override;

private:
  std::weak_ptr<EDFollowRequestDelegate> m_delegate;
  bool m_follow;
  qint32 m_followType;
  QString m_discussionID;
  QString m_postID;
};
