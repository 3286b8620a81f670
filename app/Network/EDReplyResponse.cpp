#include "Network/EDReplyResponse.h"

void EDReplyResponse::populateWithJSON(const QVariantMap &json) {
  m_replyID = ED::discussionJSONText(json, QStringLiteral("externalId"));
  m_fields.populateWithJSON(json);
}

bool EDReplyResponse::validate() const { return !m_replyID.isEmpty() && m_fields.isValidWith(m_fields.body); }

QString EDReplyResponse::description() const {
  return QStringLiteral("<EDReplyResponse: %1> replyID: %2 author: %3 %4 body: %5")
      .arg(quintptr(this), 0, 16)
      .arg(m_replyID, m_fields.authorFirstName, m_fields.authorLastName, m_fields.body);
}
