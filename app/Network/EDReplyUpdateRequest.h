#pragma once
// Hides, shows or redacts a reply. Students may only redact; teachers may do all three.

#include "Network/EDCourseDiscussionRequest.h"

class EDReplyUpdateRequest;

class EDReplyUpdateRequestDelegate {
public:
  virtual ~EDReplyUpdateRequestDelegate() = default;
  // replynUpdateRequest:didFinishWithError: (spelled so) — nil for success.
  virtual void replynUpdateRequestDidFinish(const std::shared_ptr<EDReplyUpdateRequest> &request,
                                            const NSErrorPtr &error) = 0;
};

class EDReplyUpdateRequest : public EDCourseDiscussionRequest {
public:
  EDReplyUpdateRequest(QString replyID, QString discussionID, QString courseID, QString hostname);

  void setDelegate(std::weak_ptr<EDReplyUpdateRequestDelegate> delegate) { m_delegate = std::move(delegate); }
  const QString &replyID() const { return m_replyID; }
  const QString &discussionID() const { return m_discussionID; }
  const std::optional<bool> &isVisible() const { return m_isVisible; }
  void setIsVisible(std::optional<bool> value) { m_isVisible = value; }
  const std::optional<bool> &isRedacted() const { return m_isRedacted; }
  void setIsRedacted(std::optional<bool> value) { m_isRedacted = value; }
  const EDCUPRequestPtr &updateRequest() const { return keptRequest(); }

  bool hasMinimumRequestInfo() const override;
  void processServerResponseWithData(const std::optional<QByteArray> &data, const NSErrorPtr &error) override;
  void callDelegateWithError(const NSErrorPtr &error) override;

protected:
  LMRRESTRequestPtr createTeacherRequest() override;
  EDCUPRequestPtr createCUPRequest() override;
  bool shouldProcessAuthForCUPRequest() const override { return true; }
  QString genericErrorDescription() const override;

private:
  std::weak_ptr<EDReplyUpdateRequestDelegate> m_delegate;
  QString m_replyID;
  QString m_discussionID;
  std::optional<bool> m_isVisible;
  std::optional<bool> m_isRedacted;
};
