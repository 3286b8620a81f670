#include "Network/EDStudentProfileResponse.h"

#include "Network/EDDiscussionRecordFields.h"

void EDStudentProfileResponse::populateWithJSON(const QVariantMap &json) {
  m_emailAddress = ED::discussionJSONText(json, QStringLiteral("emailAddress"));
  m_salutation = ED::discussionJSONText(json, QStringLiteral("salutation"));
  m_zelvarID = ED::discussionJSONText(json, QStringLiteral("zelvarId"));
  m_firstName = ED::discussionJSONText(json, QStringLiteral("firstName"));
  m_lastName = ED::discussionJSONText(json, QStringLiteral("lastName"));
  m_avatarURL = ED::discussionJSONURL(json, QStringLiteral("avatarUrl"));
}

bool EDStudentProfileResponse::validate() const {
  return !m_personID.isEmpty() && (!m_firstName.isEmpty() || !m_lastName.isEmpty());
}

QString EDStudentProfileResponse::description() const {
  return QStringLiteral(
             "<EDStudentProfileResponse: %1> email: %2 personID: %3 zelvarID: %4 author: %5 %6 %7 avatarURL: %8")
      .arg(quintptr(this), 0, 16)
      .arg(m_emailAddress, m_personID, m_zelvarID, m_salutation, m_firstName, m_lastName,
           m_avatarURL.isNil() ? QStringLiteral("(null)") : m_avatarURL.absoluteString());
}
