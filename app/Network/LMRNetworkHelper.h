#pragma once
// Turns the teacher service's answers into values or errors of the domain "com.zelvar.lumora":
// the statuses 403, 404, 409, 410, 412 and 500 become errors with the status as code, every other
// status passes its body on. Also reads the session token from a login answer's Set-Cookie.

#include "Foundation/NSError.h"
#include "Store/KSURLConnectionResponse.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

inline const QString kLMRErrorDomain = QStringLiteral("com.zelvar.lumora");
// An alert title for the error.
inline const QString kLMRErrorTitleKey = QStringLiteral("ErrorTitleKey");
// The server's error record(s) of a 500 (LMRServerErrorResponsePtr or a QList of them).
inline const QString kLMRServerResponseDataKey = QStringLiteral("serverResponseData");

class LMRNetworkHelper {
public:
  LMRNetworkHelper() = delete;

  // The parsed JSON (top-level scalars allowed), or an invalid value with `error` set. An error
  // already in `error` (a transport failure) is kept and the body is not looked at. An empty body
  // gives an invalid value and no error.
  static QVariant handleResponseData(const QByteArray &data, const KSURLConnectionResponsePtr &response,
                                     NSErrorPtr *error);
  static QVariant handleArrayResponseData(const QByteArray &data, const KSURLConnectionResponsePtr &response,
                                          NSErrorPtr *error);
  // The body as UTF-8 text ("" for none), or a null string with `error` set.
  static QString handleStringResponseData(const QByteArray &data, const KSURLConnectionResponsePtr &response,
                                          NSErrorPtr *error);
  static QVariant handleResponse(const KSURLConnectionResponsePtr &response, const QByteArray &data, NSErrorPtr *error);

  // The error for the response's status, or null.
  static NSErrorPtr processResponse(const KSURLConnectionResponsePtr &response, const QByteArray &data);
  // The body as UTF-8, trimmed; null for no body or one that is not UTF-8.
  static QString errorStringFromURLResponseData(const QByteArray &data);
  // LMRServerErrorResponsePtr for an object, QList<LMRServerErrorResponsePtr> for an array;
  // invalid for no body or one that is not such JSON.
  static QVariant errorResponseFromServerErrorData(const QByteArray &data);
  // The "qxauth" token of the exact "Set-Cookie" key (one field per line), ended by ";" or by the
  // end of its field; null when there is none or it holds other characters than [-0-9a-zA-Z].
  static QString extractQXAuthCookieFromHeaders(const QVariantMap &headers);

  // A JSON value read as text: a string as it is, a number in decimal; null for any other kind.
  static QString textFromJSONValue(const QVariant &value);
};
