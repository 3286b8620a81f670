#include "Network/EDReplyUpdateRequest.h"

#include "Library/EDDiscussionUtil.h"

EDReplyUpdateRequest::EDReplyUpdateRequest(QString replyID, QString discussionID, QString courseID, QString hostname)
    : EDCourseDiscussionRequest(QStringLiteral("EDReplyUpdateRequest"), std::move(courseID), std::move(hostname)),
      m_replyID(std::move(replyID)), m_discussionID(std::move(discussionID)) {}

bool EDReplyUpdateRequest::hasMinimumRequestInfo() const {
  return !courseID().isEmpty() && !hostname().isEmpty() && !m_discussionID.isEmpty() && !m_replyID.isEmpty() &&
         (m_isVisible || m_isRedacted);
}

LMRRESTRequestPtr EDReplyUpdateRequest::createTeacherRequest() {
  const NSURL url =
      EDDiscussionUtil::URLForReplyUpdateWithReplyID(m_replyID, m_discussionID, courseID(), hostname(), true);
  const QVariantMap body = updateBody(m_isVisible, m_isRedacted);
  if (url.isNil() || body.isEmpty()) return nullptr;
  return LMRRESTRequest::requestForVerb(QStringLiteral("PUT"), JSONBody(body), url, 0);
}

EDCUPRequestPtr EDReplyUpdateRequest::createCUPRequest() {
  if (!m_isRedacted.value_or(false)) return nullptr;
  return EDCUPRequest::requestForReplyRedactWithCourseID(courseID(), hostname(), m_discussionID, m_replyID);
}

QString EDReplyUpdateRequest::genericErrorDescription() const {
  return QStringLiteral("isVisible: %1 isRedacted: %2 courseID: %3 discussionID: %4 replyID: %5")
      .arg(flagText(m_isVisible), flagText(m_isRedacted), EDDescriptionText(courseID()),
           EDDescriptionText(m_discussionID), EDDescriptionText(m_replyID));
}

void EDReplyUpdateRequest::processServerResponseWithData(const std::optional<QByteArray> &, const NSErrorPtr &error) {
  callDelegateWithError(error);
}

void EDReplyUpdateRequest::callDelegateWithError(const NSErrorPtr &error) {
  reportTo(&EDReplyUpdateRequest::m_delegate, &EDReplyUpdateRequestDelegate::replynUpdateRequestDidFinish, error);
}
