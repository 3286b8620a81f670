#pragma once
// The record a teacher server sends with a 500: what failed and the codes callers branch on
// ("TCHR_COURSE_QUOTA_EXCEEDED", "CRS_MARK_FAIL_NO_STORE_ACCT", ...).

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

class LMRServerErrorResponse;
using LMRServerErrorResponsePtr = std::shared_ptr<LMRServerErrorResponse>;

class LMRServerErrorResponse {
public:
  const QString &errorType() const { return m_errorType; }
  void setErrorType(const QString &v) { m_errorType = v; }
  const QString &message() const { return m_message; }
  void setMessage(const QString &v) { m_message = v; }
  const QString &stackTrace() const { return m_stackTrace; }
  void setStackTrace(const QString &v) { m_stackTrace = v; }
  const QVariantList &errorCodes() const { return m_errorCodes; }
  void setErrorCodes(const QVariantList &v) { m_errorCodes = v; }
  const QString &errorCode() const { return m_errorCode; }
  void setErrorCode(const QString &v) { m_errorCode = v; }
  const QString &target() const { return m_target; }
  void setTarget(const QString &v) { m_target = v; }

  // From a parsed JSON object; members it does not know are ignored.
  static LMRServerErrorResponsePtr fromJSONObject(const QVariantMap &object);
  // What an error's "serverResponseData" holds: one record, or the first of an array of them.
  static LMRServerErrorResponsePtr firstFromValue(const QVariant &value);

private:
  QString m_errorType;
  QString m_message;
  QString m_stackTrace;
  QVariantList m_errorCodes;
  QString m_errorCode;
  QString m_target;
};

Q_DECLARE_METATYPE(LMRServerErrorResponsePtr)
Q_DECLARE_METATYPE(QList<LMRServerErrorResponsePtr>)
