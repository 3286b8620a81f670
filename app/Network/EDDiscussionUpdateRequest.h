#pragma once
// Hides, shows or redacts a discussion. Students may only redact; teachers may do all three.

#include "Network/EDCourseDiscussionRequest.h"

class EDDiscussionUpdateRequest;

class EDDiscussionUpdateRequestDelegate {
public:
  virtual ~EDDiscussionUpdateRequestDelegate() = default;
  // discussionUpdateRequest:didFinishWithError: — nil for success.
  virtual void discussionUpdateRequestDidFinish(const std::shared_ptr<EDDiscussionUpdateRequest> &request,
                                                const NSErrorPtr &error) = 0;
};

class EDDiscussionUpdateRequest : public EDCourseDiscussionRequest {
public:
  EDDiscussionUpdateRequest(QString discussionID, QString courseID, QString hostname);

  void setDelegate(std::weak_ptr<EDDiscussionUpdateRequestDelegate> delegate) { m_delegate = std::move(delegate); }
  const QString &discussionID() const { return m_discussionID; }
  // Unset: not to be changed.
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
  std::weak_ptr<EDDiscussionUpdateRequestDelegate> m_delegate;
  QString m_discussionID;
  std::optional<bool> m_isVisible;
  std::optional<bool> m_isRedacted;
};
