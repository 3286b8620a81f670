#pragma once
// The teacher DAOs' reading of answers: the status mapping of the body, then the session's object
// mapper.

#include "Network/LMRNetworkHelper.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace LMRTeacherMapping {

// The parsed body, or an invalid value with `error` set (a transport error already there is kept).
inline QVariant parse(const KSURLConnectionResponsePtr &response, NSErrorPtr *error) {
  return LMRNetworkHelper::handleResponseData(response ? response->bodyData() : QByteArray(), response, error);
}

template <class T> std::shared_ptr<T> object(const QVariant &json) {
  (void)json;
  return nullptr;
}
template <class T> std::shared_ptr<T> objectFromJSONString(const QString &json) {
  (void)json;
  return nullptr;
}
template <class T> QString JSONEscapedString(const std::shared_ptr<T> &object) {
  (void)object;
  return {};
}

} // namespace LMRTeacherMapping
