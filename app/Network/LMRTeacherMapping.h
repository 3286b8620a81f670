#pragma once
// How the teacher DAOs read an answer: the status mapping of the body, then the session's object
// mapper.

#include "Network/LMRNetworkHelper.h"
#include "Network/LMRQXSession.h"
#include "Teacher/LMRObjectMapper.h"

namespace LMRTeacherMapping {

// A status outside 2xx that the status mapping leaves errorless still fails, with that code
// (304 only where the caller reads it as the cached answer).
inline NSErrorPtr unexpectedStatus(const KSURLConnectionResponsePtr &response, bool allowNotModified = false) {
  if (!response) return nullptr;
  const qint64 status = response->statusCode();
  if ((status >= 200 && status < 300) || (allowNotModified && status == 304)) return nullptr;
  return NSError::errorWithDomain(
      kLMRErrorDomain, status,
      {{NSLocalizedDescriptionKey, QStringLiteral("The server answered with status %1").arg(status)}});
}

// The parsed body, or an invalid value with `error` set (a transport error already there is kept).
inline QVariant parse(const KSURLConnectionResponsePtr &response, NSErrorPtr *error) {
  const QVariant parsed =
      LMRNetworkHelper::handleResponseData(response ? response->bodyData() : QByteArray(), response, error);
  if (error && !*error) *error = unexpectedStatus(response);
  return error && *error ? QVariant() : parsed;
}

// The body as text, mapped the same way; null with `error` set.
inline QString parseText(const KSURLConnectionResponsePtr &response, NSErrorPtr *error) {
  const QString text =
      LMRNetworkHelper::handleStringResponseData(response ? response->bodyData() : QByteArray(), response, error);
  if (!*error) *error = unexpectedStatus(response);
  return *error ? QString() : text;
}

// Only the outcome: the transport's error, else the status mapped (the body is not parsed).
inline NSErrorPtr outcome(const KSURLConnectionResponsePtr &response, const NSErrorPtr &error) {
  if (error) return error;
  if (!response) return nullptr;
  if (NSErrorPtr failure = LMRNetworkHelper::processResponse(response, response->bodyData())) return failure;
  return unexpectedStatus(response);
}

// The record of the class T the parsed JSON maps to; null for none or a value that does not map.
template <class T> std::shared_ptr<T> object(const QVariant &json) {
  return LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<T>(json);
}

// A successful status whose body is not what the call asked for: the application's domain, the
// status as code.
inline NSErrorPtr unusableAnswer(const KSURLConnectionResponsePtr &response, const QString &description) {
  return NSError::errorWithDomain(kLMRErrorDomain, response ? response->statusCode() : 0,
                                  {{NSLocalizedDescriptionKey, description}});
}

// The record of class T the parsed JSON maps to, carrying a non-empty `idKey`; else null with
// `error` set. An empty body, a list, a bare value or an object without its identifier is no
// record: read as one, garbage would pass for the server's success.
template <class T>
std::shared_ptr<T> identifiedObject(const KSURLConnectionResponsePtr &response, const QVariant &json,
                                    const QString &idKey, NSErrorPtr *error) {
  auto record = json.typeId() == QMetaType::QVariantMap ? object<T>(json) : nullptr;
  if (record && !record->valueForKey(idKey).toString().trimmed().isEmpty()) return record;
  if (error) *error = unusableAnswer(response, QStringLiteral("The answer holds no record with its %1").arg(idKey));
  return nullptr;
}

// The records of a list answer; an answer that is not a list, or an element that maps to no
// identified record, sets `error` and gives none.
template <class T>
QList<std::shared_ptr<T>> identifiedObjects(const KSURLConnectionResponsePtr &response, const QVariant &json,
                                            const QString &idKey, NSErrorPtr *error) {
  if (json.typeId() != QMetaType::QVariantList) {
    if (error) *error = unusableAnswer(response, QStringLiteral("The answer is not a list"));
    return {};
  }
  QList<std::shared_ptr<T>> records;
  for (const QVariant &element : json.toList()) {
    auto record = identifiedObject<T>(response, element, idKey, error);
    if (!record) return {};
    records.append(std::move(record));
  }
  return records;
}

} // namespace LMRTeacherMapping
