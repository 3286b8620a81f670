#include "Model/EDStudent.h"

#include "Model/EDDiscussion.h"
#include "Model/EDDiscussionReply.h"
#include "Model/EDEnhancedCourse.h"

std::vector<std::shared_ptr<EDEnhancedCourse>> EDStudent::courses() const {
  return objectsForKey<EDEnhancedCourse>(QStringLiteral("courses"));
}
std::vector<std::shared_ptr<EDDiscussion>> EDStudent::authoredDiscussions() const {
  return objectsForKey<EDDiscussion>(QStringLiteral("authoredDiscussions"));
}
std::vector<std::shared_ptr<EDDiscussionReply>> EDStudent::authoredReplies() const {
  return objectsForKey<EDDiscussionReply>(QStringLiteral("authoredReplies"));
}
