#include "Sync/EDFollowOperation.h"

#include "Model/EDDiscussion.h"
#include "Model/EDPost.h"

EDFollowOperation::EDFollowOperation(bool follow, qint32 followType, QString itemID, QString courseID, QString hostname)
    : m_follow(follow), m_followType(followType), m_courseID(std::move(courseID)), m_hostname(std::move(hostname)) {
  (followType == 1 ? m_postID : m_discussionID) = std::move(itemID);
}

std::shared_ptr<EDFollowOperation> EDFollowOperation::initWithFollowDiscussionID(bool follow,
                                                                                 const QString &discussionID,
                                                                                 const QString &courseID,
                                                                                 const QString &hostname) {
  return std::make_shared<EDFollowOperation>(follow, 0, discussionID, courseID, hostname);
}

std::shared_ptr<EDFollowOperation> EDFollowOperation::initWithFollowPostID(bool follow, const QString &postID,
                                                                           const QString &courseID,
                                                                           const QString &hostname) {
  return std::make_shared<EDFollowOperation>(follow, 1, postID, courseID, hostname);
}

std::shared_ptr<EDDiscussionRequestBase> EDFollowOperation::createRequest() {
  std::shared_ptr<EDFollowRequest> request;
  if (m_followType == 0)
    request = EDFollowRequest::initWithFollowDiscussionID(m_follow, m_discussionID, m_courseID, m_hostname);
  else if (m_followType == 1)
    request = EDFollowRequest::initWithFollowPostID(m_follow, m_postID, m_courseID, m_hostname);
  if (request) request->setDelegate(std::dynamic_pointer_cast<EDFollowRequestDelegate>(shared_from_this()));
  return request;
}

void EDFollowOperation::updateDatabaseFromResult() {
  if (!requestSuccessful()) return;
  changeStore([this] {
    if (m_followType == 0) {
      if (auto row = rowWithID<EDDiscussion>("discussionID", m_discussionID); row && row->followed() != m_follow)
        row->setFollowed(m_follow);
    } else if (m_followType == 1) {
      if (auto row = rowWithID<EDPost>("postID", m_postID); row && row->followed() != m_follow)
        row->setFollowed(m_follow);
    }
  });
}
