#pragma once
// The platform's exception, thrown as a C++ exception.

#include <QString>
#include <QVariantMap>

#include <exception>

inline const QString NSInvalidArgumentException = QStringLiteral("NSInvalidArgumentException");
inline const QString NSRangeException = QStringLiteral("NSRangeException");
inline const QString NSInternalInconsistencyException = QStringLiteral("NSInternalInconsistencyException");
inline const QString NSGenericException = QStringLiteral("NSGenericException");

class NSException : public std::exception {
public:
  NSException(QString name, QString reason, QVariantMap userInfo = {})
      : m_name(std::move(name)), m_reason(std::move(reason)), m_userInfo(std::move(userInfo)),
        m_what((m_name + QStringLiteral(": ") + m_reason).toStdString()) {}

  [[noreturn]] static void raise(const QString &name, const QString &reason, const QVariantMap &userInfo = {}) {
    throw NSException(name, reason, userInfo);
  }

  const QString &name() const { return m_name; }
  const QString &reason() const { return m_reason; }
  const QVariantMap &userInfo() const { return m_userInfo; }
  const char *what() const noexcept override { return m_what.c_str(); }

private:
  QString m_name;
  QString m_reason;
  QVariantMap m_userInfo;
  std::string m_what;
};
