#include "Sync/EDReplyUpdateOperation.h"

#include "Model/EDDiscussionReply.h"

std::shared_ptr<EDDiscussionRequestBase> EDReplyUpdateOperation::createRequest() {
  auto request = std::make_shared<EDReplyUpdateRequest>(m_replyID, m_discussionID, m_courseID, m_hostname);
  request->setIsRedacted(m_isRedacted);
  request->setIsVisible(m_isVisible);
  request->setDelegate(std::dynamic_pointer_cast<EDReplyUpdateRequestDelegate>(shared_from_this()));
  return request;
}

void EDReplyUpdateOperation::updateReplyInDatabase() {
  changeStore([this] {
    if (requestSuccessful()) applyUpdate(rowWithID<EDDiscussionReply>("replyID", m_replyID), m_isRedacted, m_isVisible);
  });
}
