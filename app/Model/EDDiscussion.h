#pragma once
// A discussion of a course or of a post.

#include "Model/EDDiscussionItem.h"

#include "Foundation/NSDateFormatter.h"

#include <memory>
#include <vector>

class EDDiscussionReply;
class EDEnhancedCourse;
class EDInstructor;
class EDPost;
class EDStudent;

class EDDiscussion : public EDDiscussionItem {
public:
  static inline const QString entityName = QStringLiteral("EDDiscussion");

  QString discussionID() const { return stringForKey(QStringLiteral("discussionID")); }
  void setDiscussionID(const QString &v) { setValue(v, QStringLiteral("discussionID")); }
  QString title() const { return stringForKey(QStringLiteral("title")); }
  void setTitle(const QString &v) { setValue(v, QStringLiteral("title")); }
  QString body() const { return stringForKey(QStringLiteral("body")); }
  void setBody(const QString &v) { setValue(v, QStringLiteral("body")); }
  std::optional<NSDate> createDate() const { return dateForKey(QStringLiteral("createDate")); }
  void setCreateDate(const std::optional<NSDate> &v) { setDateForKey(v, QStringLiteral("createDate")); }
  QString createDateString() const { return stringForKey(QStringLiteral("createDateString")); }
  void setCreateDateString(const QString &v) { setValue(v, QStringLiteral("createDateString")); }
  std::optional<NSDate> latestItemCreateTime() const { return dateForKey(QStringLiteral("latestItemCreateTime")); }
  void setLatestItemCreateTime(const std::optional<NSDate> &v) {
    setDateForKey(v, QStringLiteral("latestItemCreateTime"));
  }
  QString latestItemCreateTimeString() const { return stringForKey(QStringLiteral("latestItemCreateTimeString")); }
  void setLatestItemCreateTimeString(const QString &v) { setValue(v, QStringLiteral("latestItemCreateTimeString")); }
  std::optional<NSDate> latestViewedItemCreateTime() const {
    return dateForKey(QStringLiteral("latestViewedItemCreateTime"));
  }
  void setLatestViewedItemCreateTime(const std::optional<NSDate> &v) {
    setDateForKey(v, QStringLiteral("latestViewedItemCreateTime"));
  }
  QString latestViewedItemCreateTimeString() const {
    return stringForKey(QStringLiteral("latestViewedItemCreateTimeString"));
  }
  void setLatestViewedItemCreateTimeString(const QString &v) {
    setValue(v, QStringLiteral("latestViewedItemCreateTimeString"));
  }
  bool latestViewedItemCreateTimeRequiresSync() const {
    return boolForKey(QStringLiteral("latestViewedItemCreateTimeRequiresSync"));
  }
  void setLatestViewedItemCreateTimeRequiresSync(bool v) {
    setValue(v, QStringLiteral("latestViewedItemCreateTimeRequiresSync"));
  }
  quint32 totalRepliesCount() const { return unsigned32ForKey(QStringLiteral("totalRepliesCount")); }
  void setTotalRepliesCount(quint32 v) { setValue(qint64(v), QStringLiteral("totalRepliesCount")); }
  quint32 readRepliesCount() const { return unsigned32ForKey(QStringLiteral("readRepliesCount")); }
  void setReadRepliesCount(quint32 v) { setValue(qint64(v), QStringLiteral("readRepliesCount")); }
  bool read() const { return boolForKey(QStringLiteral("read")); }
  void setRead(bool v) { setValue(v, QStringLiteral("read")); }
  bool followed() const { return boolForKey(QStringLiteral("followed")); }
  void setFollowed(bool v) { setValue(v, QStringLiteral("followed")); }
  bool hidden() const { return boolForKey(QStringLiteral("hidden")); }
  void setHidden(bool v) { setValue(v, QStringLiteral("hidden")); }
  bool anonymous() const { return boolForKey(QStringLiteral("anonymous")); }
  void setAnonymous(bool v) { setValue(v, QStringLiteral("anonymous")); }
  bool redacted() const { return boolForKey(QStringLiteral("redacted")); }
  void setRedacted(bool v) { setValue(v, QStringLiteral("redacted")); }
  QString weekIdentifier() const { return stringForKey(QStringLiteral("weekIdentifier")); }
  void setWeekIdentifier(const QString &v) { setValue(v, QStringLiteral("weekIdentifier")); }

  std::shared_ptr<EDEnhancedCourse> course() const;
  void setCourse(const std::shared_ptr<EDEnhancedCourse> &value);
  std::shared_ptr<EDPost> post() const;
  void setPost(const std::shared_ptr<EDPost> &value);
  std::vector<std::shared_ptr<EDDiscussionReply>> replies() const;
  std::shared_ptr<EDStudent> studentAuthor() const;
  void setStudentAuthor(const std::shared_ptr<EDStudent> &value);
  std::shared_ptr<EDInstructor> instructorAuthor() const;
  void setInstructorAuthor(const std::shared_ptr<EDInstructor> &value);

  NSUInteger numberTotalReplies() const { return totalRepliesCount(); }
  NSUInteger numberReadReplies() const { return readRepliesCount(); }
  void setNumberReadReplies(NSUInteger count) { setReadRepliesCount(quint32(count)); }
  // Total less read, never below 0.
  NSUInteger numberUnreadReplies() const;
  bool isPostLevel() const { return post() != nullptr; }
  bool isFollowed() const { return followed(); }
  bool isRead() const { return read(); }
  // The title of the section of the discussion's week; nil without a latest item time.
  QString weekStringWithDateFormatterStyle(NSDateFormatterStyle style) const;

protected:
  QStringList redactedKeys() const override { return {QStringLiteral("title"), QStringLiteral("body")}; }
};

using EDDiscussionPtr = std::shared_ptr<EDDiscussion>;
