#include "Network/EDDiscussionStatusPutRequest.h"

#include "Library/EDDiscussionUtil.h"
#include "Model/EDDiscussion.h"
#include "Model/EDEnhancedCourse.h"

EDDiscussionStatusPutRequest::EDDiscussionStatusPutRequest(
    const std::shared_ptr<EDEnhancedCourse> &course, const std::vector<std::shared_ptr<EDDiscussion>> &discussions,
    QString hostname)
    : EDCourseDiscussionRequest(QStringLiteral("EDDiscussionStatusPutRequest"), course ? course->courseID() : QString(),
                                std::move(hostname)),
      m_statuses(statusBody(discussions)) {}

QVariantList EDDiscussionStatusPutRequest::statusBody(const std::vector<std::shared_ptr<EDDiscussion>> &discussions) {
  QVariantList body;
  for (const auto &discussion : discussions) {
    if (!discussion) continue;
    QVariantMap status{
        {QStringLiteral("discussionId"), discussion->discussionID()},
        {QStringLiteral("isViewed"), discussion->isRead() ? QStringLiteral("true") : QStringLiteral("false")}};
    const QString viewed = discussion->latestViewedItemCreateTimeString();
    if (!viewed.isNull()) status.insert(QStringLiteral("dateOfLatestViewedActivity"), viewed);
    body.append(status);
  }
  return body;
}

bool EDDiscussionStatusPutRequest::hasMinimumRequestInfo() const {
  return !m_statuses.isEmpty() && !hostname().isEmpty();
}

LMRRESTRequestPtr EDDiscussionStatusPutRequest::createTeacherRequest() {
  m_putURL = EDDiscussionUtil::URLForDiscussionStatusWithCourseID(courseID(), hostname(), true);
  const QByteArray body = JSONBody(m_statuses);
  if (m_putURL.isNil() || body.isEmpty()) return nullptr;
  return LMRRESTRequest::requestForVerb(QStringLiteral("PUT"), body, m_putURL, LMRRESTDialogSuppressOfflineAlert);
}

EDCUPRequestPtr EDDiscussionStatusPutRequest::createCUPRequest() {
  auto request = EDCUPRequest::requestForDiscussionStatusUpdateWithCourseID(courseID(), hostname(), m_statuses);
  if (request) m_putURL = request->requestURL();
  return request;
}

QString EDDiscussionStatusPutRequest::genericErrorDescription() const {
  return QStringLiteral("PUT discussion-status: %1 courseID: %2")
      .arg(m_putURL.isNil() ? QStringLiteral("(null)") : m_putURL.absoluteString(), EDDescriptionText(courseID()));
}

void EDDiscussionStatusPutRequest::processServerResponseWithData(const std::optional<QByteArray> &,
                                                                 const NSErrorPtr &error) {
  callDelegateWithError(error);
}

void EDDiscussionStatusPutRequest::callDelegateWithError(const NSErrorPtr &error) {
  reportTo(&EDDiscussionStatusPutRequest::m_delegate,
           &EDDiscussionStatusPutRequestDelegate::discussionStatusPutRequestDidFinish, error);
}
