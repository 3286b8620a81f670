#include "Network/LMRNetworkHelper.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLocalizedString.h"
#include "Network/LMRServerErrorResponse.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {
// The body as UTF-8; null when it is not valid UTF-8.
QString utf8(const QByteArray &data) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(data);
  if (decoder.hasError()) return {};
  if (text.isNull()) text = QStringLiteral("");
  return text;
}

NSErrorPtr statusError(qint64 status, const QString &description, const QString &failureReason) {
  QVariantMap info{{NSLocalizedDescriptionKey, description}};
  if (!failureReason.isEmpty()) info.insert(NSLocalizedFailureReasonErrorKey, failureReason);
  return NSError::errorWithDomain(kLMRErrorDomain, status, info);
}
} // namespace

QString LMRNetworkHelper::textFromJSONValue(const QVariant &v) {
  switch (v.typeId()) {
  case QMetaType::QString: return v.toString();
  case QMetaType::Int:
  case QMetaType::LongLong:
  case QMetaType::UInt:
  case QMetaType::ULongLong: return v.toString();
  case QMetaType::Double: return QString::number(v.toDouble(), 'g', 17);
  default: return {};
  }
}

QVariant LMRNetworkHelper::handleResponseData(const QByteArray &data, const KSURLConnectionResponsePtr &response,
                                              NSErrorPtr *error) {
  return handleResponse(response, data, error);
}

QVariant LMRNetworkHelper::handleArrayResponseData(const QByteArray &data, const KSURLConnectionResponsePtr &response,
                                                   NSErrorPtr *error) {
  return handleResponse(response, data, error);
}

QVariant LMRNetworkHelper::handleResponse(const KSURLConnectionResponsePtr &response, const QByteArray &data,
                                          NSErrorPtr *error) {
  if (error && *error) return {};
  if (NSErrorPtr statusFailure = processResponse(response, data)) {
    if (error) *error = std::move(statusFailure);
    return {};
  }
  if (data.isEmpty()) return {};
  return NSJSONSerialization::JSONObjectWithData(data, NSJSONReadingAllowFragments, error);
}

QString LMRNetworkHelper::handleStringResponseData(const QByteArray &data, const KSURLConnectionResponsePtr &response,
                                                   NSErrorPtr *error) {
  if (error && *error) return {};
  if (NSErrorPtr statusFailure = processResponse(response, data)) {
    if (error) *error = std::move(statusFailure);
    return {};
  }
  return utf8(data);
}

NSErrorPtr LMRNetworkHelper::processResponse(const KSURLConnectionResponsePtr &response, const QByteArray &data) {
  if (!response) return nullptr;
  const qint64 status = response->statusCode();
  switch (status) {
  case 403: {
    const QString text = errorStringFromURLResponseData(data);
    if (text == QLatin1String("OUT_OF_UPLOAD_SPACE")) {
      return NSError::errorWithDomain(
          kLMRErrorDomain, status,
          {{NSLocalizedDescriptionKey,
            NSLocalizedString(QStringLiteral(
                "You have reached the 20 GB upload limit for an unaffiliated instructor. To increase your available "
                "space, remove existing materials or contact your institution's Lumora Ordavine administrator to "
                "become an affiliated instructor."))},
           {kLMRErrorTitleKey, NSLocalizedString(QStringLiteral("Upload Limit Reached"))}});
    }
    return statusError(status, QStringLiteral("Please login to continue"), text);
  }
  case 404: return statusError(status, QStringLiteral("This is not good."), errorStringFromURLResponseData(data));
  case 409:
    return statusError(status, QStringLiteral("Unable to complete the action"), errorStringFromURLResponseData(data));
  case 410: return statusError(status, QStringLiteral("Got a 410, URL:%1").arg(response->URL().absoluteString()), {});
  case 412:
    return statusError(status, QStringLiteral("Unable to complete the action, resource not up-to-date"),
                       errorStringFromURLResponseData(data));
  case 500: {
    QVariantMap info{{NSLocalizedDescriptionKey, QStringLiteral("Server encountered an error")}};
    if (const QVariant record = errorResponseFromServerErrorData(data); record.isValid())
      info.insert(kLMRServerResponseDataKey, record);
    return NSError::errorWithDomain(kLMRErrorDomain, status, info);
  }
  default: return nullptr;
  }
}

QString LMRNetworkHelper::errorStringFromURLResponseData(const QByteArray &data) {
  if (data.isEmpty()) return {};
  const QString text = utf8(data);
  return text.isNull() ? QString() : text.trimmed();
}

QVariant LMRNetworkHelper::errorResponseFromServerErrorData(const QByteArray &data) {
  if (data.isEmpty() || utf8(data).isNull()) return {};
  const QVariant json = NSJSONSerialization::JSONObjectWithData(data);
  if (json.typeId() == QMetaType::QVariantMap)
    return QVariant::fromValue(LMRServerErrorResponse::fromJSONObject(json.toMap()));
  if (json.typeId() == QMetaType::QVariantList) {
    QList<LMRServerErrorResponsePtr> records;
    for (const QVariant &element : json.toList()) {
      if (element.typeId() != QMetaType::QVariantMap) return {};
      records.append(LMRServerErrorResponse::fromJSONObject(element.toMap()));
    }
    return QVariant::fromValue(records);
  }
  return {};
}

QString LMRNetworkHelper::extractQXAuthCookieFromHeaders(const QVariantMap &headers) {
  // The exact key: the store response keeps every Set-Cookie field there, one per line. Each
  // field is read on its own, so a token that ends its field (no ";" after it) is found too.
  const auto it = headers.constFind(QStringLiteral("Set-Cookie"));
  if (it == headers.constEnd()) return {};
  static const QRegularExpression token(QStringLiteral("(?:^|;)[ \\t]*qxauth=([-0-9a-zA-Z]*)[ \\t]*(?:;|$)"));
  for (const QString &field : it->toString().split(u'\n')) {
    const QRegularExpressionMatch match = token.match(field);
    if (match.hasMatch()) return match.captured(1);
  }
  return {};
}
