#include "Network/EDDiscussionsGetRequest.h"

#include "Library/EDDiscussionUtil.h"

EDDiscussionsGetRequest::EDDiscussionsGetRequest(QString courseID, QString hostname)
    : EDCourseDiscussionRequest(QStringLiteral("EDDiscussionsGetRequest"), std::move(courseID), std::move(hostname)) {}

EDDiscussionsGetRequest::EDDiscussionsGetRequest(QString postID, QString courseID, QString hostname)
    : EDDiscussionsGetRequest(std::move(courseID), std::move(hostname)) {
  m_postID = std::move(postID);
}

bool EDDiscussionsGetRequest::hasMinimumRequestInfo() const { return !courseID().isEmpty() && !hostname().isEmpty(); }

LMRRESTRequestPtr EDDiscussionsGetRequest::createTeacherRequest() {
  const NSURL url = m_postID.isEmpty()
                        ? EDDiscussionUtil::URLForDiscussionsWithCourseID(courseID(), hostname(), true)
                        : EDDiscussionUtil::URLForDiscussionsWithCourseID(courseID(), hostname(), m_postID, true);
  if (url.isNil()) return nullptr;
  auto request = LMRRESTRequest::requestForVerb(QStringLiteral("GET"), url);
  if (request) request->setAutomaticallyReauthenticate(m_processAuth);
  return request;
}

EDCUPRequestPtr EDDiscussionsGetRequest::createCUPRequest() {
  return EDCUPRequest::requestForDiscussionsGetWithCourseID(courseID(), hostname(), m_postID);
}

QString EDDiscussionsGetRequest::genericErrorDescription() const {
  return QStringLiteral("courseID: %1 postID: %2").arg(EDDescriptionText(courseID()), EDDescriptionText(m_postID));
}

void EDDiscussionsGetRequest::processServerResponseWithData(const std::optional<QByteArray> &data,
                                                            const NSErrorPtr &error) {
  // A body wins over the error: a sign-in-required answer has one, and it is not a list.
  if (!data) return callDelegateWithError(error);
  NSErrorPtr parseError;
  const auto list = recordList<EDDiscussionResponse>(data, &parseError);
  callDelegateWithResult(list, list ? nullptr : parseError);
}

void EDDiscussionsGetRequest::callDelegateWithResult(const std::optional<std::vector<EDDiscussionResponsePtr>> &result,
                                                     const NSErrorPtr &error) {
  reportTo(&EDDiscussionsGetRequest::m_delegate, &EDDiscussionsGetRequestDelegate::discussionsGetRequestDidFinish,
           result, error);
}
