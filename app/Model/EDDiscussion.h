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

  ED_ATTRIBUTE(QString, discussionID, DiscussionID);
  ED_ATTRIBUTE(QString, title, Title);
  ED_ATTRIBUTE(QString, body, Body);
  ED_ATTRIBUTE(std::optional<NSDate>, createDate, CreateDate);
  ED_ATTRIBUTE(QString, createDateString, CreateDateString);
  ED_ATTRIBUTE(std::optional<NSDate>, latestItemCreateTime, LatestItemCreateTime);
  ED_ATTRIBUTE(QString, latestItemCreateTimeString, LatestItemCreateTimeString);
  ED_ATTRIBUTE(std::optional<NSDate>, latestViewedItemCreateTime, LatestViewedItemCreateTime);
  ED_ATTRIBUTE(QString, latestViewedItemCreateTimeString, LatestViewedItemCreateTimeString);
  ED_ATTRIBUTE(bool, latestViewedItemCreateTimeRequiresSync, LatestViewedItemCreateTimeRequiresSync);
  ED_ATTRIBUTE(quint32, totalRepliesCount, TotalRepliesCount);
  ED_ATTRIBUTE(quint32, readRepliesCount, ReadRepliesCount);
  ED_ATTRIBUTE(bool, read, Read);
  ED_ATTRIBUTE(bool, followed, Followed);
  ED_ATTRIBUTE(bool, hidden, Hidden);
  ED_ATTRIBUTE(bool, anonymous, Anonymous);
  ED_ATTRIBUTE(bool, redacted, Redacted);
  ED_ATTRIBUTE(QString, weekIdentifier, WeekIdentifier);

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
