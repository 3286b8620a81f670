#pragma once
// The signed-in student's profile.

#include "Foundation/NSURL.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class EDStudentProfileResponse {
public:
  void populateWithJSON(const QVariantMap &json);
  // A person ID and at least one name.
  bool validate() const;
  QString description() const;

  const QString &personID() const { return m_personID; }
  void setPersonID(const QString &value) { m_personID = value; }
  const QString &emailAddress() const { return m_emailAddress; }
  const QString &salutation() const { return m_salutation; }
  const QString &zelvarID() const { return m_zelvarID; }
  const QString &firstName() const { return m_firstName; }
  const QString &lastName() const { return m_lastName; }
  const NSURL &avatarURL() const { return m_avatarURL; }

private:
  QString m_personID;
  QString m_emailAddress;
  QString m_salutation;
  QString m_zelvarID;
  QString m_firstName;
  QString m_lastName;
  NSURL m_avatarURL;
};

using EDStudentProfileResponsePtr = std::shared_ptr<EDStudentProfileResponse>;
