#include "Network/EDFollowRequest.h"

#include "Library/EDDiscussionUtil.h"

EDFollowRequest::EDFollowRequest(bool follow, qint32 followType, QString itemID, QString courseID, QString hostname)
    : EDDiscussionRequestBase(QStringLiteral("EDFollowRequest")), m_follow(follow), m_followType(followType),
      m_courseID(std::move(courseID)), m_hostname(std::move(hostname)) {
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
  if (m_courseID.isEmpty() || m_hostname.isEmpty()) return false;
  if (m_followType == 0) return !m_discussionID.isEmpty();
  if (m_followType == 1) return !m_postID.isEmpty();
  return false;
}

LMRRESTRequestPtr EDFollowRequest::createTeacherRequest() {
  NSURL url;
  if (m_followType == 0)
    url =
        m_follow
            ? EDDiscussionUtil::URLForFollowDiscussionWithDiscussionID(m_discussionID, m_courseID, m_hostname, true)
            : EDDiscussionUtil::URLForUnfollowDiscussionWithDiscussionID(m_discussionID, m_courseID, m_hostname, true);
  else
    url = m_follow ? EDDiscussionUtil::URLForFollowPostWithPostID(m_postID, m_courseID, m_hostname, true)
                   : EDDiscussionUtil::URLForUnfollowPostWithPostID(m_postID, m_courseID, m_hostname, true);
  if (url.isNil()) return nullptr;
  return LMRRESTRequest::requestForVerb(m_follow ? QStringLiteral("POST") : QStringLiteral("DELETE"), url, 0);
}

EDCUPRequestPtr EDFollowRequest::createCUPRequest() {
  if (m_followType == 0)
    return m_follow
               ? EDCUPRequest::requestForFollowDiscussionWithDiscussionID(m_discussionID, m_courseID, m_hostname)
               : EDCUPRequest::requestForUnfollowDiscussionWithDiscussionID(m_discussionID, m_courseID, m_hostname);
  return m_follow ? EDCUPRequest::requestForFollowPostWithPostID(m_postID, m_courseID, m_hostname)
                  : EDCUPRequest::requestForUnfollowPostWithPostID(m_postID, m_courseID, m_hostname);
}

QString EDFollowRequest::genericErrorDescription() const {
  return QStringLiteral("follow: %1 courseID: %2 postID: %3 discussionID: %4")
      .arg(flagText(m_follow), EDDescriptionText(m_courseID), EDDescriptionText(m_postID),
           EDDescriptionText(m_discussionID));
}

void EDFollowRequest::processServerResponseWithData(const std::optional<QByteArray> &, const NSErrorPtr &error) {
  callDelegateWithError(error);
}

void EDFollowRequest::callDelegateWithError(const NSErrorPtr &error) {
  reportTo(&EDFollowRequest::m_delegate, &EDFollowRequestDelegate::followRequestDidFinish, error);
}
