#include "Network/EDReplyCreateRequest.h"

#include "Library/EDDiscussionUtil.h"

EDReplyCreateRequest::EDReplyCreateRequest(QString courseID, QString hostname, QString discussionID, QString body)
    : EDCourseDiscussionRequest(QStringLiteral("EDReplyCreateRequest"), std::move(courseID), std::move(hostname)),
      m_discussionID(std::move(discussionID)), m_body(std::move(body)) {}

bool EDReplyCreateRequest::hasMinimumRequestInfo() const {
  return !courseID().isEmpty() && !m_discussionID.isEmpty() && !m_body.isEmpty() && !hostname().isEmpty();
}

LMRRESTRequestPtr EDReplyCreateRequest::createTeacherRequest() {
  const NSURL url = EDDiscussionUtil::URLForRepliesWithCourseID(courseID(), hostname(), m_discussionID, true);
  const QByteArray body = JSONBody(QVariantMap{{QStringLiteral("body"), m_body}});
  if (url.isNil() || body.isEmpty()) return nullptr;
  return LMRRESTRequest::requestForVerb(QStringLiteral("POST"), body, url, 0);
}

EDCUPRequestPtr EDReplyCreateRequest::createCUPRequest() {
  return EDCUPRequest::requestForReplyCreateWithDictionary({{QStringLiteral("courseId"), courseID()},
                                                            {QStringLiteral("host"), hostname()},
                                                            {QStringLiteral("discussionId"), m_discussionID},
                                                            {QStringLiteral("body"), m_body}});
}

QString EDReplyCreateRequest::genericErrorDescription() const {
  return QStringLiteral("Body: %1").arg(EDDescriptionText(m_body));
}

void EDReplyCreateRequest::processServerResponseWithData(const std::optional<QByteArray> &data,
                                                         const NSErrorPtr &error) {
  const auto answer =
      singleRecord<EDReplyResponse>(data, error, [](const EDReplyResponse &record, const QString &json) {
        return QStringLiteral("Body: %1 JSON: %2").arg(EDDescriptionText(record.body()), json);
      });
  if (answer) callDelegateWithResult(answer->first, answer->second);
}

void EDReplyCreateRequest::callDelegateWithResult(const EDReplyResponsePtr &result, const NSErrorPtr &error) {
  reportTo(&EDReplyCreateRequest::m_delegate, &EDReplyCreateRequestDelegate::replyCreateRequestDidFinish, result,
           error);
}
