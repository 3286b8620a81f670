#pragma once
// Redacts, hides or shows a discussion on the server and then, once the server took it, in the
// course store.

#include "Network/EDDiscussionUpdateRequest.h"
#include "Sync/EDDiscussionItemOperation.h"

class EDDiscussionUpdateOperation : public EDDiscussionItemOperation, public EDDiscussionUpdateRequestDelegate {
public:
  EDDiscussionUpdateOperation(QString discussionID, QString courseID, QString hostname)
      : m_discussionID(std::move(discussionID)), m_courseID(std::move(courseID)), m_hostname(std::move(hostname)) {}

  const std::optional<bool> &isRedacted() const { return m_isRedacted; }
  void setIsRedacted(std::optional<bool> value) { m_isRedacted = value; }
  const std::optional<bool> &isVisible() const { return m_isVisible; }
  void setIsVisible(std::optional<bool> value) { m_isVisible = value; }

  void updateDiscussionInDatabase();
  void discussionUpdateRequestDidFinish(const std::shared_ptr<EDDiscussionUpdateRequest> &request,
                                        const NSErrorPtr &error) override {
    requestDidFinish(request, error);
  }

protected:
  std::shared_ptr<EDDiscussionRequestBase> createRequest() override;
  void updateDatabase() override { updateDiscussionInDatabase(); }
  const char *waitName() const override { return "-[EDDiscussionUpdateOperation main]"; }

private:
  QString m_discussionID, m_courseID, m_hostname;
  std::optional<bool> m_isRedacted, m_isVisible;
};
