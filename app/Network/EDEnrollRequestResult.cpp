#include "Network/EDEnrollRequestResult.h"

#include "Network/EDDiscussionRecordFields.h"

void EDEnrollRequestResult::populateWithJSON(const QVariantMap &json) {
  m_courseURL = ED::discussionJSONURL(json, QStringLiteral("courseUrl"));
  m_status = enrollStatusFromServerResponseString(json.value(QStringLiteral("enrollStatus")));
}

qint32 EDEnrollRequestResult::enrollStatusFromServerResponseString(const QVariant &status) {
  if (status.typeId() != QMetaType::QString) return 0;
  const QString text = status.toString();
  if (text == QLatin1String("AlreadyApproved")) return 2;
  if (text == QLatin1String("PendingApproval")) return 1;
  if (text == QLatin1String("Blocked")) return -1;
  return 0;
}

QString EDEnrollRequestResult::description() const {
  return QStringLiteral("<EDEnrollRequestResult: %1> courseURL: %2 status: %3")
      .arg(quintptr(this), 0, 16)
      .arg(m_courseURL.isNil() ? QStringLiteral("(null)") : m_courseURL.absoluteString())
      .arg(m_status);
}
