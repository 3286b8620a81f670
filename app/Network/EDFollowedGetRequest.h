#pragma once
// The IDs of the discussions (type 0) or posts (type 1) the user follows in a course.

#include "Network/EDCourseDiscussionRequest.h"

class EDFollowedGetRequest;

class EDFollowedGetRequestDelegate {
public:
  virtual ~EDFollowedGetRequestDelegate() = default;
  // followedGetRequest:didFinishWithResult:error: — one entry per element, null where it had no ID.
  virtual void followedGetRequestDidFinish(const std::shared_ptr<EDFollowedGetRequest> &request,
                                           const std::optional<QVariantList> &result, const NSErrorPtr &error) = 0;
};

class EDFollowedGetRequest : public EDCourseDiscussionRequest {
public:
  EDFollowedGetRequest(QString courseID, QString hostname, qint32 followedItemType);

  void setDelegate(std::weak_ptr<EDFollowedGetRequestDelegate> delegate) { m_delegate = std::move(delegate); }
  qint32 followedType() const { return m_followedType; }
  const EDCUPRequestPtr &followedRequest() const { return keptRequest(); }

  bool hasMinimumRequestInfo() const override;
  void processServerResponseWithData(const std::optional<QByteArray> &data, const NSErrorPtr &error) override;
  void callDelegateWithError(const NSErrorPtr &error) override { callDelegateWithResult(std::nullopt, error); }
  void callDelegateWithResult(const std::optional<QVariantList> &result, const NSErrorPtr &error);

protected:
  LMRRESTRequestPtr createTeacherRequest() override;
  EDCUPRequestPtr createCUPRequest() override;
  bool shouldProcessAuthForCUPRequest() const override { return false; }
  QString genericErrorDescription() const override;

private:
  std::weak_ptr<EDFollowedGetRequestDelegate> m_delegate;
  qint32 m_followedType;
};
