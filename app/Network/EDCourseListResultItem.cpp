#include "Network/EDCourseListResultItem.h"

#include "Foundation/NSLog.h"
#include "Network/EDDiscussionRecordFields.h"

void EDCourseListResultItem::populateWithJSON(const QVariantMap &json) {
  m_courseID = ED::discussionJSONText(json, QStringLiteral("courseId"));
  m_courseName = ED::discussionJSONText(json, QStringLiteral("name"));
  m_courseURL = ED::discussionJSONURL(json, QStringLiteral("courseUrl"));
  m_enrollState = enrollStateFromServerString(json.value(QStringLiteral("enrollmentState")));
}

bool EDCourseListResultItem::validateHasMinimumData() const {
  return !m_courseID.isEmpty() && !m_courseName.isEmpty() && !m_courseURL.isNil();
}

qint64 EDCourseListResultItem::enrollStateFromServerString(const QVariant &state) {
  const QString text = state.typeId() == QMetaType::QString ? state.toString() : QString();
  if (text == QLatin1String("ENROLLED")) return 0;
  if (text == QLatin1String("QUEUED")) return 1;
  if (text == QLatin1String("TEACHES")) return 2;
  if (text == QLatin1String("BLOCKED") || text == QLatin1String("WITHDRAWN")) return -1;
  NSLog(QStringLiteral("Unexpected server enroll state: %1").arg(state.toString()));
  return -1;
}
