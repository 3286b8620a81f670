#include "Network/EDDiscussionRequestBase.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/dispatch.h"
#include "Library/EDDiscussionUtil.h"

EDDiscussionRequestBase::~EDDiscussionRequestBase() = default;

QString EDDescriptionText(const QString &text) { return text.isNull() ? QStringLiteral("(null)") : text; }

void EDDiscussionRequestBase::send() {
  willSend();
  if (!hasMinimumRequestInfo()) return callDelegateWithGenericError();
  const QString courseID = courseIDForPath();
  if (!courseID.isEmpty() && EDDiscussionUtil::currentUserTeachesCourseWithID(courseID)) {
    const auto teacherRequest = createTeacherRequest();
    if (!teacherRequest) return callDelegateWithGenericError();
    std::weak_ptr<EDDiscussionRequestBase> weak = weak_from_this();
    teacherRequest->startWithConnectionResponseBlock(
        [weak](const KSURLConnectionResponsePtr &response, const NSErrorPtr &error) {
          const auto self = weak.lock();
          if (!self) return;
          self->processServerResponseWithData(response ? std::optional<QByteArray>(response->bodyData()) : std::nullopt,
                                              error);
        });
    return;
  }
  m_request = createCUPRequest();
  if (!m_request) return callDelegateWithGenericError();
  m_request->setDelegate(weak_from_this());
  m_request->setShouldProcessAuthResponse(shouldProcessAuthForCUPRequest());
  if (!m_request->send()) callDelegateWithGenericError();
}

void EDDiscussionRequestBase::didFinishWithData(const EDCUPRequestPtr &, const std::optional<QByteArray> &data,
                                                const NSErrorPtr &error) {
  processServerResponseWithData(data, error);
}

void EDDiscussionRequestBase::callDelegateWithGenericError() {
  callDelegateWithError(errorWithDescription(genericErrorDescription()));
}

NSErrorPtr EDDiscussionRequestBase::errorWithDescription(const QString &description) const {
  if (description.isNull()) return NSError::errorWithDomain(m_className, -1);
  return NSError::errorWithDomain(m_className, -1, {{NSLocalizedDescriptionKey, description}});
}

void EDDiscussionRequestBase::reportOnMainQueue(std::function<void()> call) {
  dispatch_async(dispatch_get_main_queue(), [self = shared_from_this(), call = std::move(call)] { call(); });
}

QVariant EDDiscussionRequestBase::parsedJSON(const std::optional<QByteArray> &data, NSErrorPtr *error) {
  if (!data) return QVariant();
  return NSJSONSerialization::JSONObjectWithData(*data, 0, error);
}

QByteArray EDDiscussionRequestBase::JSONBody(const QVariant &object) {
  NSErrorPtr error;
  return NSJSONSerialization::dataWithJSONObject(object, 0, &error);
}

QVariantMap EDDiscussionRequestBase::updateBody(const std::optional<bool> &isVisible,
                                                const std::optional<bool> &isRedacted) {
  QVariantMap body;
  if (isRedacted.value_or(false)) body.insert(QStringLiteral("isRedacted"), true);
  if (isVisible) body.insert(QStringLiteral("isVisible"), *isVisible);
  return body;
}

QString EDDiscussionRequestBase::flagText(const std::optional<bool> &flag) {
  if (!flag) return QStringLiteral("(null)");
  return *flag ? QStringLiteral("1") : QStringLiteral("0");
}
