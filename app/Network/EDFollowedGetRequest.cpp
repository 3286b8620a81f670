#include "Network/EDFollowedGetRequest.h"

#include "Foundation/NSNull.h"
#include "Library/EDDiscussionUtil.h"
#include "Library/EDUtil.h"

EDFollowedGetRequest::EDFollowedGetRequest(QString courseID, QString hostname, qint32 followedItemType)
    : EDCourseDiscussionRequest(QStringLiteral("EDFollowedGetRequest"), std::move(courseID), std::move(hostname)),
      m_followedType(followedItemType) {}

bool EDFollowedGetRequest::hasMinimumRequestInfo() const { return !courseID().isEmpty() && !hostname().isEmpty(); }

LMRRESTRequestPtr EDFollowedGetRequest::createTeacherRequest() {
  const NSURL url = m_followedType == 0
                        ? EDDiscussionUtil::URLForFollowedDiscussionsWithCourseID(courseID(), hostname(), true)
                        : EDDiscussionUtil::URLForFollowedPostsWithCourseID(courseID(), hostname(), true);
  return url.isNil() ? nullptr : LMRRESTRequest::requestForVerb(QStringLiteral("GET"), url);
}

EDCUPRequestPtr EDFollowedGetRequest::createCUPRequest() {
  return m_followedType == 0 ? EDCUPRequest::requestForFollowedDiscussionsWithCourseID(courseID(), hostname())
                             : EDCUPRequest::requestForFollowedPostsWithCourseID(courseID(), hostname());
}

QString EDFollowedGetRequest::genericErrorDescription() const {
  return QStringLiteral("courseID: %1").arg(EDDescriptionText(courseID()));
}

void EDFollowedGetRequest::processServerResponseWithData(const std::optional<QByteArray> &data,
                                                         const NSErrorPtr &error) {
  if (error || !data) return callDelegateWithError(error);
  NSErrorPtr parseError;
  const QVariant json = parsedJSON(data, &parseError);
  if (json.typeId() != QMetaType::QVariantList) return callDelegateWithError(parseError);
  QVariantList ids;
  for (const QVariant &element : json.toList()) {
    const QVariant id = EDUtil::valueOrNilForKey(QStringLiteral("externalId"), element.toMap());
    ids.append(id.isValid() ? id : NSNull::null());
  }
  callDelegateWithResult(ids, nullptr);
}

void EDFollowedGetRequest::callDelegateWithResult(const std::optional<QVariantList> &result, const NSErrorPtr &error) {
  reportTo(&EDFollowedGetRequest::m_delegate, &EDFollowedGetRequestDelegate::followedGetRequestDidFinish, result,
           error);
}
