#pragma once
// Sends the read statuses of some of a course's discussions. A teacher's go to the teacher
// service; a student's go through the store-authenticated request, so teacher cookies never
// travel with them.

#include "Network/EDCourseDiscussionRequest.h"

class EDDiscussion;
class EDEnhancedCourse;
class EDDiscussionStatusPutRequest;

class EDDiscussionStatusPutRequestDelegate {
public:
  virtual ~EDDiscussionStatusPutRequestDelegate() = default;
  // discussionStatusPutRequest:didFinishWithError: — nil for success.
  virtual void discussionStatusPutRequestDidFinish(const std::shared_ptr<EDDiscussionStatusPutRequest> &request,
                                                   const NSErrorPtr &error) = 0;
};

class EDDiscussionStatusPutRequest : public EDCourseDiscussionRequest {
public:
  // Reads the course's ID and each discussion's status now, on the rows' thread.
  EDDiscussionStatusPutRequest(const std::shared_ptr<EDEnhancedCourse> &course,
                               const std::vector<std::shared_ptr<EDDiscussion>> &discussions, QString hostname);

  // One object per discussion: "discussionId", "isViewed" ("true"/"false" as texts) and
  // "dateOfLatestViewedActivity" when the discussion has one.
  static QVariantList statusBody(const std::vector<std::shared_ptr<EDDiscussion>> &discussions);

  void setDelegate(std::weak_ptr<EDDiscussionStatusPutRequestDelegate> delegate) { m_delegate = std::move(delegate); }
  const QVariantList &statuses() const { return m_statuses; }
  // Set by send.
  const NSURL &putURL() const { return m_putURL; }

  bool hasMinimumRequestInfo() const override;
  void processServerResponseWithData(const std::optional<QByteArray> &data, const NSErrorPtr &error) override;
  void callDelegateWithError(const NSErrorPtr &error) override;

protected:
  LMRRESTRequestPtr createTeacherRequest() override;
  EDCUPRequestPtr createCUPRequest() override;
  bool shouldProcessAuthForCUPRequest() const override { return false; }
  QString genericErrorDescription() const override;

private:
  std::weak_ptr<EDDiscussionStatusPutRequestDelegate> m_delegate;
  QVariantList m_statuses;
  NSURL m_putURL;
};
