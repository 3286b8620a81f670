#pragma once
// How the teacher DAOs read an answer: the status mapping of the body, then the session's object
// mapper.

#include "Network/LMRNetworkHelper.h"
#include "Network/LMRQXSession.h"
#include "Teacher/LMRObjectMapper.h"

namespace LMRTeacherMapping {

// The parsed body, or an invalid value with `error` set (a transport error already there is kept).
inline QVariant parse(const KSURLConnectionResponsePtr &response, NSErrorPtr *error) {
  return LMRNetworkHelper::handleResponseData(response ? response->bodyData() : QByteArray(), response, error);
}

// The record of the class T the parsed JSON maps to; null for none or a value that does not map.
template <class T> std::shared_ptr<T> object(const QVariant &json) {
  return LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<T>(json);
}

} // namespace LMRTeacherMapping
