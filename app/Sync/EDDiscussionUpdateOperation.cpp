#include "Sync/EDDiscussionUpdateOperation.h"

#include "Model/EDDiscussion.h"

std::shared_ptr<EDDiscussionRequestBase> EDDiscussionUpdateOperation::createRequest() {
  auto request = std::make_shared<EDDiscussionUpdateRequest>(m_discussionID, m_courseID, m_hostname);
  request->setIsRedacted(m_isRedacted);
  request->setIsVisible(m_isVisible);
  request->setDelegate(std::dynamic_pointer_cast<EDDiscussionUpdateRequestDelegate>(shared_from_this()));
  return request;
}

void EDDiscussionUpdateOperation::updateDiscussionInDatabase() {
  changeStore([this] {
    if (requestSuccessful())
      applyUpdate(rowWithID<EDDiscussion>("discussionID", m_discussionID), m_isRedacted, m_isVisible);
  });
}
