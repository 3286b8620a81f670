#include "Network/EDDiscussionUpdateRequest.h"

#include "Library/EDDiscussionUtil.h"

EDDiscussionUpdateRequest::EDDiscussionUpdateRequest(QString discussionID, QString courseID, QString hostname)
    : EDCourseDiscussionRequest(QStringLiteral("EDDiscussionUpdateRequest"), std::move(courseID), std::move(hostname)),
      m_discussionID(std::move(discussionID)) {}

bool EDDiscussionUpdateRequest::hasMinimumRequestInfo() const {
  return !courseID().isEmpty() && !hostname().isEmpty() && !m_discussionID.isEmpty() && (m_isVisible || m_isRedacted);
}

LMRRESTRequestPtr EDDiscussionUpdateRequest::createTeacherRequest() {
  const NSURL url =
      EDDiscussionUtil::URLForDiscussionUpdateWithDiscussionID(m_discussionID, courseID(), hostname(), true);
  const QVariantMap body = updateBody(m_isVisible, m_isRedacted);
  if (url.isNil() || body.isEmpty()) return nullptr;
  return LMRRESTRequest::requestForVerb(QStringLiteral("PUT"), JSONBody(body), url, 0);
}

EDCUPRequestPtr EDDiscussionUpdateRequest::createCUPRequest() {
  // The student service only redacts.
  if (!m_isRedacted.value_or(false)) return nullptr;
  return EDCUPRequest::requestForDiscussionRedactWithCourseID(courseID(), hostname(), m_discussionID);
}

QString EDDiscussionUpdateRequest::genericErrorDescription() const {
  return QStringLiteral("isVisible: %1 isRedacted: %2 courseID: %3 discussionID: %4")
      .arg(flagText(m_isVisible), flagText(m_isRedacted), EDDescriptionText(courseID()),
           EDDescriptionText(m_discussionID));
}

void EDDiscussionUpdateRequest::processServerResponseWithData(const std::optional<QByteArray> &,
                                                              const NSErrorPtr &error) {
  callDelegateWithError(error);
}

void EDDiscussionUpdateRequest::callDelegateWithError(const NSErrorPtr &error) {
  reportTo(&EDDiscussionUpdateRequest::m_delegate, &EDDiscussionUpdateRequestDelegate::discussionUpdateRequestDidFinish,
           error);
}
