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

// The one assertion handler. A failed NSAssert or NSParameterAssert writes
// "*** Assertion failure in <function>, <file>:<line>" to standard error and raises
// NSInternalInconsistencyException with the assertion's text as reason. Defining
// NS_BLOCK_ASSERTIONS turns the checks off.
[[noreturn]] void NSAssertionFailure(const char *function, const char *file, int line, const QString &reason);

inline QString NSAssertionText(const char *text) { return QString::fromUtf8(text); }
inline QString NSAssertionText(const QString &text) { return text; }

#ifdef NS_BLOCK_ASSERTIONS
#define NSAssert(condition, description, ...)                                                                          \
  do {                                                                                                                 \
  } while (0)
#define NSParameterAssert(condition)                                                                                   \
  do {                                                                                                                 \
  } while (0)
#else
#include "NSStringFormat.h"
#define NSAssert(condition, description, ...)                                                                          \
  do {                                                                                                                 \
    if (!(condition))                                                                                                  \
      NSAssertionFailure(__func__, __FILE__, __LINE__,                                                                 \
                         NSStringWithFormat(NSAssertionText(description) __VA_OPT__(, ) __VA_ARGS__));                 \
  } while (0)
#define NSParameterAssert(condition)                                                                                   \
  do {                                                                                                                 \
    if (!(condition))                                                                                                  \
      NSAssertionFailure(__func__, __FILE__, __LINE__,                                                                 \
                         QStringLiteral("Invalid parameter not satisfying: ") + QString::fromUtf8(#condition));        \
  } while (0)
#endif
#define NSCAssert NSAssert
#define NSCParameterAssert NSParameterAssert
