#pragma once
// HTTP 412 from the teacher service: someone else changed the course since this client's version.
// The body names the version the server holds and the teacher who changed it.

#include "Library/EDError.h"

#include <QByteArray>
#include <QString>

class LMRConcurrentModificationError;
using LMRConcurrentModificationErrorPtr = std::shared_ptr<LMRConcurrentModificationError>;

inline constexpr NSInteger LMRConcurrentModificationErrorCode = 1001;

class LMRConcurrentModificationError : public EDError {
public:
  // initWithErrorPresentedToUser: — code 1001 with the localized conflict texts.
  explicit LMRConcurrentModificationError(bool errorPresentedToUser);

  // Fills the fields from a JSON object body; a missing or unparsable body leaves them empty.
  void populateFromBodyContent(const QByteArray &body);

  const QString &lastModified() const { return m_lastModified; }
  const QString &teacherId() const { return m_teacherId; }
  const QString &teacherFirstName() const { return m_teacherFirstName; }
  const QString &teacherLastName() const { return m_teacherLastName; }

private:
  QString m_lastModified;
  QString m_teacherId;
  QString m_teacherFirstName;
  QString m_teacherLastName;
};
