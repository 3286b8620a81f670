#include "Network/EDDiscussionStatusGetRequest.h"

#include "Library/EDDiscussionUtil.h"

EDDiscussionStatusGetRequest::EDDiscussionStatusGetRequest(QString courseID, QString hostname)
    : EDCourseDiscussionRequest(QStringLiteral("EDDiscussionStatusGetRequest"), std::move(courseID),
                                std::move(hostname)) {}

EDDiscussionStatusGetRequest::EDDiscussionStatusGetRequest(NSURL refreshURL)
    : EDCourseDiscussionRequest(QStringLiteral("EDDiscussionStatusGetRequest")), m_refreshURL(std::move(refreshURL)) {}

bool EDDiscussionStatusGetRequest::hasMinimumRequestInfo() const {
  return !m_refreshURL.isNil() || (!courseID().isEmpty() && !hostname().isEmpty());
}

LMRRESTRequestPtr EDDiscussionStatusGetRequest::createTeacherRequest() {
  const NSURL url = !m_refreshURL.isNil()
                        ? ED::URLByReplacingQXStudentWithQXTeacher(m_refreshURL)
                        : EDDiscussionUtil::URLForDiscussionStatusWithCourseID(courseID(), hostname(), true);
  return url.isNil() ? nullptr : LMRRESTRequest::requestForVerb(QStringLiteral("GET"), url);
}

EDCUPRequestPtr EDDiscussionStatusGetRequest::createCUPRequest() {
  if (!m_refreshURL.isNil()) return EDCUPRequest::requestWithURL(m_refreshURL);
  return EDCUPRequest::requestForDiscussionStatusWithCourseID(courseID(), hostname());
}

QString EDDiscussionStatusGetRequest::genericErrorDescription() const {
  return QStringLiteral("refreshURL: %1 courseID: %2")
      .arg(m_refreshURL.isNil() ? QStringLiteral("(null)") : m_refreshURL.absoluteString(),
           EDDescriptionText(courseID()));
}

void EDDiscussionStatusGetRequest::processServerResponseWithData(const std::optional<QByteArray> &data,
                                                                 const NSErrorPtr &error) {
  if (error || !data) return callDelegateWithError(error);
  NSErrorPtr parseError;
  const QVariant json = parsedJSON(data, &parseError);
  // An answer that is no object reports neither a result nor an error.
  if (json.typeId() != QMetaType::QVariantMap) return callDelegateWithResult(nullptr, nullptr);
  auto response = std::make_shared<EDDiscussionStatusResponse>();
  response->populateWithJSON(json.toMap());
  if (response->validate()) return callDelegateWithResult(response, nullptr);
  callDelegateWithResult(
      response,
      errorWithDescription(
          QStringLiteral("courseID: %1 JSON: %2").arg(EDDescriptionText(courseID()), QString::fromUtf8(*data))));
}

void EDDiscussionStatusGetRequest::callDelegateWithResult(const EDDiscussionStatusResponsePtr &result,
                                                          const NSErrorPtr &error) {
  reportTo(&EDDiscussionStatusGetRequest::m_delegate,
           &EDDiscussionStatusGetRequestDelegate::discussionStatusRequestDidFinish, result, error);
}
