#include "Network/EDEnrollRequest.h"

EDEnrollRequest::EDEnrollRequest(NSURL joinURL)
    : EDDiscussionRequestBase(QStringLiteral("EDEnrollRequest")), m_joinURL(std::move(joinURL)) {}

QString EDEnrollRequest::joinURLText() const {
  return m_joinURL.isNil() ? QStringLiteral("(null)") : m_joinURL.absoluteString();
}

QString EDEnrollRequest::genericErrorDescription() const { return QStringLiteral("JoinURL: %1").arg(joinURLText()); }

void EDEnrollRequest::processServerResponseWithData(const std::optional<QByteArray> &data, const NSErrorPtr &error) {
  if (!data) return callDelegateWithError(error);
  NSErrorPtr parseError;
  const QVariant json = parsedJSON(data, &parseError);
  if (!json.isValid()) return callDelegateWithError(parseError);
  auto result = std::make_shared<EDEnrollRequestResult>();
  result->populateWithJSON(json.toMap());
  if (!result->courseURL().isNil()) return callDelegateWithResult(result, nullptr);
  callDelegateWithResult(
      result,
      errorWithDescription(QStringLiteral("JoinURL: %1 JSON: %2").arg(joinURLText(), QString::fromUtf8(*data))));
}

void EDEnrollRequest::callDelegateWithResult(const EDEnrollRequestResultPtr &result, const NSErrorPtr &error) {
  reportTo(&EDEnrollRequest::m_delegate, &EDEnrollRequestDelegate::enrollRequestDidFinish, result, error);
}
