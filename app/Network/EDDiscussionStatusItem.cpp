#include "Network/EDDiscussionStatusItem.h"

#include "Foundation/NSNumber.h"
#include "Foundation/NSObjCRuntime.h"
#include "Library/EDUtil.h"
#include "Network/EDDiscussionRecordFields.h"

namespace {

quint32 countValue(const QVariantMap &json, const QString &key) {
  const QVariant value = EDUtil::valueOrNilForKey(key, json);
  if (!NSNumber::isNumber(value) || NSNumber::isBoolean(value)) return quint32(NSNotFound);
  return quint32(NSNumber::unsignedLongLongValue(value));
}

QString dateText(const std::optional<NSDate> &date) {
  return date ? QString::number(date->timeIntervalSinceReferenceDate(), 'f', 3) : QStringLiteral("(null)");
}

} // namespace

void EDDiscussionStatusItem::populateWithJSON(const QVariantMap &json) {
  m_discussionID = ED::discussionJSONText(json, QStringLiteral("discussionId"));
  m_courseID = ED::discussionJSONText(json, QStringLiteral("courseId"));
  m_read = ED::discussionJSONFlag(json, QStringLiteral("isViewed"));
  m_total = countValue(json, QStringLiteral("numberOfReplies"));
  m_read_count = countValue(json, QStringLiteral("numberOfViewedReplies"));
  m_latestString = ED::discussionJSONText(json, QStringLiteral("dateOfLatestActivity"));
  m_latest = EDUtil::dateForQXServerFormattedString(m_latestString);
  m_latestViewedString = ED::discussionJSONText(json, QStringLiteral("dateOfLatestViewedActivity"));
  m_latestViewed = EDUtil::dateForQXServerFormattedString(m_latestViewedString);
}

bool EDDiscussionStatusItem::validate() const {
  return !m_discussionID.isEmpty() && m_total != quint32(NSNotFound) && m_read_count != quint32(NSNotFound);
}

QString EDDiscussionStatusItem::description() const {
  return QStringLiteral("<EDDiscussionStatusItem: %1> discussionID: %2 courseID: %3 discussionRead: %4 repliesRead: %5 "
                        "of %6 lastCreateTime: %7 lastViewedTime: %8")
      .arg(quintptr(this), 0, 16)
      .arg(m_discussionID, m_courseID, m_read ? QStringLiteral("1") : QStringLiteral("0"),
           QString::number(m_read_count), QString::number(m_total), dateText(m_latest), dateText(m_latestViewed));
}
