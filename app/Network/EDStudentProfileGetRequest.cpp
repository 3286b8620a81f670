#include "Network/EDStudentProfileGetRequest.h"

#include "Library/EDCourseLibrary.h"

EDStudentProfileGetRequest::EDStudentProfileGetRequest()
    : EDDiscussionRequestBase(QStringLiteral("EDStudentProfileGetRequest")) {}

void EDStudentProfileGetRequest::willSend() { m_personID = EDCourseLibrary::currentStudentPersonID(); }

bool EDStudentProfileGetRequest::hasMinimumRequestInfo() const { return !m_personID.isEmpty(); }

void EDStudentProfileGetRequest::processServerResponseWithData(const std::optional<QByteArray> &data,
                                                               const NSErrorPtr &error) {
  if (!data) return callDelegateWithError(error);
  // The body is read even with an error: a sign-in-required answer still carries one.
  NSErrorPtr parseError;
  const QVariant json = parsedJSON(data, &parseError);
  if (json.typeId() != QMetaType::QVariantMap) return callDelegateWithError(parseError);
  auto profile = std::make_shared<EDStudentProfileResponse>();
  profile->setPersonID(m_personID);
  profile->populateWithJSON(json.toMap());
  if (profile->validate()) return callDelegateWithResult(profile, nullptr);
  callDelegateWithResult(profile, errorWithDescription(QStringLiteral("JSON: %1").arg(QString::fromUtf8(*data))));
}

void EDStudentProfileGetRequest::callDelegateWithResult(const EDStudentProfileResponsePtr &result,
                                                        const NSErrorPtr &error) {
  reportTo(&EDStudentProfileGetRequest::m_delegate, &EDStudentProfileGetRequestDelegate::profileGetRequestDidFinish,
           result, error);
}
