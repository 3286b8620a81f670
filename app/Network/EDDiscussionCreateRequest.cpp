#include "Network/EDDiscussionCreateRequest.h"

#include "Library/EDDiscussionUtil.h"

EDDiscussionCreateRequest::EDDiscussionCreateRequest(QString courseID, QString hostname, QString title)
    : EDCourseDiscussionRequest(QStringLiteral("EDDiscussionCreateRequest"), std::move(courseID), std::move(hostname)),
      m_title(std::move(title)) {}

bool EDDiscussionCreateRequest::hasMinimumRequestInfo() const {
  return !courseID().isEmpty() && !m_title.isEmpty() && !hostname().isEmpty();
}

LMRRESTRequestPtr EDDiscussionCreateRequest::createTeacherRequest() {
  const NSURL url = m_postID.isEmpty()
                        ? EDDiscussionUtil::URLForDiscussionWithCourseID(courseID(), hostname(), true)
                        : EDDiscussionUtil::URLForDiscussionWithCourseID(courseID(), hostname(), m_postID, true);
  const QByteArray body =
      JSONBody(EDDiscussionUtil::discussionCreateJSONBodyWithCourseID(courseID(), m_title, m_body, m_postID));
  if (url.isNil() || body.isEmpty()) return nullptr;
  return LMRRESTRequest::requestForVerb(QStringLiteral("POST"), body, url, LMRRESTDialogSuppressOfflineAlert);
}

EDCUPRequestPtr EDDiscussionCreateRequest::createCUPRequest() {
  QVariantMap dictionary{{QStringLiteral("courseId"), courseID()},
                         {QStringLiteral("host"), hostname()},
                         {QStringLiteral("title"), m_title}};
  if (!m_postID.isEmpty()) dictionary.insert(QStringLiteral("postId"), m_postID);
  if (!m_body.isEmpty()) dictionary.insert(QStringLiteral("body"), m_body);
  return EDCUPRequest::requestForDiscussionCreateWithDictionary(dictionary);
}

QString EDDiscussionCreateRequest::genericErrorDescription() const {
  return QStringLiteral("Title: %1").arg(EDDescriptionText(m_title));
}

void EDDiscussionCreateRequest::processServerResponseWithData(const std::optional<QByteArray> &data,
                                                              const NSErrorPtr &error) {
  const auto answer =
      singleRecord<EDDiscussionResponse>(data, error, [](const EDDiscussionResponse &record, const QString &json) {
        return QStringLiteral("Title: %1 JSON: %2").arg(EDDescriptionText(record.title()), json);
      });
  if (answer) callDelegateWithResult(answer->first, answer->second);
}

void EDDiscussionCreateRequest::callDelegateWithResult(const EDDiscussionResponsePtr &result, const NSErrorPtr &error) {
  reportTo(&EDDiscussionCreateRequest::m_delegate, &EDDiscussionCreateRequestDelegate::discussionCreateRequestDidFinish,
           result, error);
}
