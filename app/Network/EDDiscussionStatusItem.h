#pragma once
// The signed-in user's read status of one discussion.

#include "Foundation/NSDate.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class EDDiscussionStatusItem {
public:
  void populateWithJSON(const QVariantMap &json);
  // An ID and both counts.
  bool validate() const;
  QString description() const;

  const QString &discussionID() const { return m_discussionID; }
  const QString &courseID() const { return m_courseID; }
  bool isDiscussionRead() const { return m_read; }
  // NSNotFound when the answer held no number.
  quint32 totalRepliesCount() const { return m_total; }
  quint32 readRepliesCount() const { return m_read_count; }
  const QString &latestItemCreateTimeString() const { return m_latestString; }
  const std::optional<NSDate> &latestItemCreateTime() const { return m_latest; }
  const QString &latestViewedItemCreateTimeString() const { return m_latestViewedString; }
  const std::optional<NSDate> &latestViewedItemCreateTime() const { return m_latestViewed; }

private:
  QString m_discussionID;
  QString m_courseID;
  bool m_read = false;
  quint32 m_total = 0;
  quint32 m_read_count = 0;
  QString m_latestString;
  std::optional<NSDate> m_latest;
  QString m_latestViewedString;
  std::optional<NSDate> m_latestViewed;
};

using EDDiscussionStatusItemPtr = std::shared_ptr<EDDiscussionStatusItem>;
