#include "Network/EDFollowRequest.h"

#include "Library/EDDiscussionUtil.h"

EDFollowRequest::EDFollowRequest(bool follow, qint32 followType, QString itemID, QString courseID, QString hostname)
    : EDCourseDiscussionRequest(QStringLiteral("EDFollowRequest"), std::move(courseID), std::move(hostname)),
      m_follow(follow), m_followType(followType) {
  (followType == 1 ? m_postID : m_discussionID) = std::move(itemID);
}

std::shared_ptr<EDFollowRequest> EDFollowRequest::initWithFollowDiscussionID(bool follow, const QString &discussionID,
                                                                             const QString &courseID,
                                                                             const QString &hostname) {
  return std::make_shared<EDFollowRequest>(follow, 0, discussionID, courseID, hostname);
}

std::shared_ptr<EDFollowRequest> EDFollowRequest::initWithFollowPostID(bool follow, const QString &postID,
                                                                       const QString &courseID,
                                                                       const QString &hostname) {
  return std::make_shared<EDFollowRequest>(follow, 1, postID, courseID, hostname);
}

bool EDFollowRequest::hasMinimumRequestInfo() const {
  if (courseID().isEmpty() || hostname().isEmpty()) return false;
  if (m_followType == 0) return !m_discussionID.isEmpty();
  if (m_followType == 1) return !m_postID.isEmpty();
  return false;
}

LMRRESTRequestPtr EDFollowRequest::createTeacherRequest() {
  NSURL url;
  if (m_followType == 0)
    url =
        m_follow
            ? EDDiscussionUtil::URLForFollowDiscussionWithDiscussionID(m_discussionID, courseID(), hostname(), true)
            : EDDiscussionUtil::URLForUnfollowDiscussionWithDiscussionID(m_discussionID, courseID(), hostname(), true);
  else
    url = m_follow ? EDDiscussionUtil::URLForFollowPostWithPostID(m_postID, courseID(), hostname(), true)
                   : EDDiscussionUtil::URLForUnfollowPostWithPostID(m_postID, courseID(), hostname(), true);
  if (url.isNil()) return nullptr;
  return LMRRESTRequest::requestForVerb(m_follow ? QStringLiteral("POST") : QStringLiteral("DELETE"), url, 0);
}

EDCUPRequestPtr EDFollowRequest::createCUPRequest() {
  if (m_followType == 0)
    return m_follow
               ? EDCUPRequest::requestForFollowDiscussionWithDiscussionID(m_discussionID, courseID(), hostname())
               : EDCUPRequest::requestForUnfollowDiscussionWithDiscussionID(m_discussionID, courseID(), hostname());
  return m_follow ? EDCUPRequest::requestForFollowPostWithPostID(m_postID, courseID(), hostname())
                  : EDCUPRequest::requestForUnfollowPostWithPostID(m_postID, courseID(), hostname());
}

QString EDFollowRequest::genericErrorDescription() const {
  return QStringLiteral("follow: %1 courseID: %2 postID: %3 discussionID: %4")
      .arg(flagText(m_follow), EDDescriptionText(courseID()), EDDescriptionText(m_postID),
           EDDescriptionText(m_discussionID));
}

void EDFollowRequest::processServerResponseWithData(const std::optional<QByteArray> &, const NSErrorPtr &error) {
  callDelegateWithError(error);
}

void EDFollowRequest::callDelegateWithError(const NSErrorPtr &error) {
  reportTo(&EDFollowRequest::m_delegate, &EDFollowRequestDelegate::followRequestDidFinish, error);
}
