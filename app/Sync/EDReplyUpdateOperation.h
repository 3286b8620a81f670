#pragma once
// Redacts, hides or shows a reply on the server and then, once the server took it, in the course
// store.

#include "Network/EDReplyUpdateRequest.h"
#include "Sync/EDDiscussionItemOperation.h"

class EDReplyUpdateOperation : public EDDiscussionItemOperation, public EDReplyUpdateRequestDelegate {
public:
  EDReplyUpdateOperation(QString replyID, QString discussionID, QString courseID, QString hostname)
      : m_replyID(std::move(replyID)), m_discussionID(std::move(discussionID)), m_courseID(std::move(courseID)),
        m_hostname(std::move(hostname)) {}

  const std::optional<bool> &isRedacted() const { return m_isRedacted; }
  void setIsRedacted(std::optional<bool> value) { m_isRedacted = value; }
  const std::optional<bool> &isVisible() const { return m_isVisible; }
  void setIsVisible(std::optional<bool> value) { m_isVisible = value; }

  void updateReplyInDatabase();
  void replynUpdateRequestDidFinish(const std::shared_ptr<EDReplyUpdateRequest> &request,
                                    const NSErrorPtr &error) override {
    requestDidFinish(request, error);
  }

protected:
  std::shared_ptr<EDDiscussionRequestBase> createRequest() override;
  void updateDatabase() override { updateReplyInDatabase(); }
  const char *waitName() const override { return "-[EDReplyUpdateOperation main]"; }

private:
  QString m_replyID, m_discussionID, m_courseID, m_hostname;
  std::optional<bool> m_isRedacted, m_isVisible;
};
