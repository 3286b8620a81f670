#include "Network/EDRepliesGetRequest.h"

#include "Library/EDDiscussionUtil.h"

EDRepliesGetRequest::EDRepliesGetRequest(QString courseID, QString hostname, QString discussionID)
    : EDCourseDiscussionRequest(QStringLiteral("EDRepliesGetRequest"), std::move(courseID), std::move(hostname)),
      m_discussionID(std::move(discussionID)) {}

bool EDRepliesGetRequest::hasMinimumRequestInfo() const {
  return !courseID().isEmpty() && !hostname().isEmpty() && !m_discussionID.isEmpty();
}

LMRRESTRequestPtr EDRepliesGetRequest::createTeacherRequest() {
  const NSURL url = EDDiscussionUtil::URLForRepliesWithCourseID(courseID(), hostname(), m_discussionID, true);
  return url.isNil() ? nullptr : LMRRESTRequest::requestForVerb(QStringLiteral("GET"), url);
}

EDCUPRequestPtr EDRepliesGetRequest::createCUPRequest() {
  return EDCUPRequest::requestForRepliesGetWithCourseID(courseID(), hostname(), m_discussionID);
}

QString EDRepliesGetRequest::genericErrorDescription() const {
  return QStringLiteral("courseID: %1 discussionID: %2")
      .arg(EDDescriptionText(courseID()), EDDescriptionText(m_discussionID));
}

void EDRepliesGetRequest::processServerResponseWithData(const std::optional<QByteArray> &data,
                                                        const NSErrorPtr &error) {
  if (error || !data) return callDelegateWithError(error);
  NSErrorPtr parseError;
  const auto list = recordList<EDReplyResponse>(data, &parseError);
  callDelegateWithResult(list, list ? nullptr : parseError);
}

void EDRepliesGetRequest::callDelegateWithResult(const std::optional<std::vector<EDReplyResponsePtr>> &result,
                                                 const NSErrorPtr &error) {
  reportTo(&EDRepliesGetRequest::m_delegate, &EDRepliesGetRequestDelegate::repliesGetRequestDidFinish, result, error);
}
