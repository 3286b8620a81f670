#include "Network/EDDiscussionResponse.h"

void EDDiscussionResponse::populateWithJSON(const QVariantMap &json) {
  m_discussionID = ED::discussionJSONText(json, QStringLiteral("externalId"));
  m_courseID = ED::discussionJSONText(json, QStringLiteral("courseId"));
  if (ED::discussionJSONText(json, QStringLiteral("parentEntity")) == QLatin1String("POST"))
    m_postID = ED::discussionJSONText(json, QStringLiteral("postId"));
  m_title = ED::discussionJSONText(json, QStringLiteral("title"));
  m_fields.populateWithJSON(json);
}

bool EDDiscussionResponse::validate() const {
  return !m_discussionID.isEmpty() && !m_courseID.isEmpty() && m_fields.isValidWith(m_title);
}

QString EDDiscussionResponse::description() const {
  return QStringLiteral("<EDDiscussionResponse: %1> discussionID: %2 courseID: %3 postID: %4 author: %5 %6 title: %7 "
                        "body: %8")
      .arg(quintptr(this), 0, 16)
      .arg(m_discussionID, m_courseID, m_postID, m_fields.authorFirstName, m_fields.authorLastName, m_title,
           m_fields.body);
}
