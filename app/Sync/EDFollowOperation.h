#pragma once
// Follows or unfollows a discussion (type 0) or a post (type 1) on the server and then, once the
// server took it, in the course store.

#include "Network/EDFollowRequest.h"
#include "Sync/EDDiscussionItemOperation.h"

class EDFollowOperation : public EDDiscussionItemOperation, public EDFollowRequestDelegate {
public:
  EDFollowOperation(bool follow, qint32 followType, QString itemID, QString courseID, QString hostname);
  static std::shared_ptr<EDFollowOperation> initWithFollowDiscussionID(bool follow, const QString &discussionID,
                                                                       const QString &courseID,
                                                                       const QString &hostname);
  static std::shared_ptr<EDFollowOperation> initWithFollowPostID(bool follow, const QString &postID,
                                                                 const QString &courseID, const QString &hostname);

  bool follow() const { return m_follow; }
  qint32 followType() const { return m_followType; }
  const QString &discussionID() const { return m_discussionID; }
  const QString &postID() const { return m_postID; }

  void updateDatabaseFromResult();
  void followRequestDidFinish(const std::shared_ptr<EDFollowRequest> &request, const NSErrorPtr &error) override {
    requestDidFinish(request, error);
  }

protected:
  std::shared_ptr<EDDiscussionRequestBase> createRequest() override;
  void updateDatabase() override { updateDatabaseFromResult(); }
  const char *waitName() const override { return "-[EDFollowOperation main]"; }

private:
  bool m_follow;
  qint32 m_followType;
  QString m_discussionID, m_postID, m_courseID, m_hostname;
};
