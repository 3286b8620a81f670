#pragma once
// The answer of a teacher login.

#include <QString>
#include <QVariant>

#include <memory>

class LMRLoginResponse {
public:
  const QString &firstName() const { return m_firstName; }
  void setFirstName(const QString &value) { m_firstName = value; }
  const QString &lastName() const { return m_lastName; }
  void setLastName(const QString &value) { m_lastName = value; }
  const QVariant &personId() const { return m_personId; } // number: the teacher's person id
  void setPersonId(const QVariant &value) { m_personId = value; }
  const QString &salutation() const { return m_salutation; }
  void setSalutation(const QString &value) { m_salutation = value; }
  const QVariant &timeout() const { return m_timeout; } // number, not used
  void setTimeout(const QVariant &value) { m_timeout = value; }

private:
  QString m_firstName;
  QString m_lastName;
  QVariant m_personId;
  QString m_salutation;
  QVariant m_timeout;
};

using LMRLoginResponsePtr = std::shared_ptr<LMRLoginResponse>;
