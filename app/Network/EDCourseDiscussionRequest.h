#pragma once
// The discussion and reply requests of one course on one host: the course decides the path (the
// teacher service when the user teaches it), the host the store-authenticated address.

#include "Network/EDDiscussionRequestBase.h"

#include <QString>

class EDCourseDiscussionRequest : public EDDiscussionRequestBase {
public:
  const QString &courseID() const { return m_courseID; }
  const QString &hostname() const { return m_hostname; }

protected:
  explicit EDCourseDiscussionRequest(QString className, QString courseID = {}, QString hostname = {})
      : EDDiscussionRequestBase(std::move(className)), m_courseID(std::move(courseID)),
        m_hostname(std::move(hostname)) {}

  QString courseIDForPath() const override { return m_courseID; }

private:
  QString m_courseID;
  QString m_hostname;
};
