#pragma once
// One course of the signed-in student's course list.

#include "Foundation/NSURL.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class EDCourseListResultItem {
public:
  void populateWithJSON(const QVariantMap &json);
  // An ID, a name and a course URL.
  bool validateHasMinimumData() const;
  // "ENROLLED" 0, "QUEUED" 1, "TEACHES" 2; "BLOCKED", "WITHDRAWN" and anything else -1.
  static qint64 enrollStateFromServerString(const QVariant &state);

  const QString &courseID() const { return m_courseID; }
  const QString &courseName() const { return m_courseName; }
  const NSURL &courseURL() const { return m_courseURL; }
  qint64 enrollState() const { return m_enrollState; }

private:
  QString m_courseID;
  QString m_courseName;
  NSURL m_courseURL;
  qint64 m_enrollState = 0;
};

using EDCourseListResultItemPtr = std::shared_ptr<EDCourseListResultItem>;
