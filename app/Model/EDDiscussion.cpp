#include "Model/EDDiscussion.h"

#include "Dates/NSDate+QVAdditions.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"

#include "Model/EDDiscussionReply.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDInstructor.h"
#include "Model/EDPost.h"
#include "Model/EDStudent.h"

std::shared_ptr<EDEnhancedCourse> EDDiscussion::course() const {
  return objectForKey<EDEnhancedCourse>(QStringLiteral("course"));
}
void EDDiscussion::setCourse(const std::shared_ptr<EDEnhancedCourse> &value) {
  setValue(value, QStringLiteral("course"));
}
std::shared_ptr<EDPost> EDDiscussion::post() const { return objectForKey<EDPost>(QStringLiteral("post")); }
void EDDiscussion::setPost(const std::shared_ptr<EDPost> &value) { setValue(value, QStringLiteral("post")); }
std::vector<std::shared_ptr<EDDiscussionReply>> EDDiscussion::replies() const {
  return objectsForKey<EDDiscussionReply>(QStringLiteral("replies"));
}
std::shared_ptr<EDStudent> EDDiscussion::studentAuthor() const {
  return objectForKey<EDStudent>(QStringLiteral("studentAuthor"));
}
void EDDiscussion::setStudentAuthor(const std::shared_ptr<EDStudent> &value) {
  setValue(value, QStringLiteral("studentAuthor"));
}
std::shared_ptr<EDInstructor> EDDiscussion::instructorAuthor() const {
  return objectForKey<EDInstructor>(QStringLiteral("instructorAuthor"));
}
void EDDiscussion::setInstructorAuthor(const std::shared_ptr<EDInstructor> &value) {
  setValue(value, QStringLiteral("instructorAuthor"));
}

NSUInteger EDDiscussion::numberUnreadReplies() const {
  const NSUInteger total = totalRepliesCount(), seen = readRepliesCount();
  return total >= seen ? total - seen : 0;
}

QString EDDiscussion::weekStringWithDateFormatterStyle(NSDateFormatterStyle style) const {
  const auto latest = latestItemCreateTime();
  if (!latest) return QString();
  if (QV::thisWeek(*latest)) return NSLocalizedString(QStringLiteral("Discussed This Week"));
  if (QV::lastWeek(*latest)) return NSLocalizedString(QStringLiteral("Discussed Last Week"));
  return NSStringWithFormat(NSLocalizedString(QStringLiteral("Discussed Week of %@")),
                            QV::dateStringFromDate(*latest, style, NSDateFormatterNoStyle, true));
}
