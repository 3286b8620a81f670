/*
 * Reads and writes a reply's links to its discussion and its student or instructor author by key
 * in the managed object, and works out from the discussion whether the reply has been read.
 */
#include "Model/EDDiscussionReply.h"

#include "Model/EDDiscussion.h"
#include "Model/EDInstructor.h"
#include "Model/EDStudent.h"

std::shared_ptr<EDDiscussion> EDDiscussionReply::discussion() const {
  return objectForKey<EDDiscussion>(QStringLiteral("discussion"));
}
void EDDiscussionReply::setDiscussion(const std::shared_ptr<EDDiscussion> &value) {
  setValue(value, QStringLiteral("discussion"));
}
std::shared_ptr<EDStudent> EDDiscussionReply::studentAuthor() const {
  return objectForKey<EDStudent>(QStringLiteral("studentAuthor"));
}
void EDDiscussionReply::setStudentAuthor(const std::shared_ptr<EDStudent> &value) {
  setValue(value, QStringLiteral("studentAuthor"));
}
std::shared_ptr<EDInstructor> EDDiscussionReply::instructorAuthor() const {
  return objectForKey<EDInstructor>(QStringLiteral("instructorAuthor"));
}
void EDDiscussionReply::setInstructorAuthor(const std::shared_ptr<EDInstructor> &value) {
  setValue(value, QStringLiteral("instructorAuthor"));
}

// Without a discussion or a viewed time the reply is unread; with one, a reply lacking a create
// date counts as read. Viewed at 10:00, a reply of 10:00 gives 0 and is read, one of 10:01 gives
// 60 and is unread.
bool EDDiscussionReply::isRead() const {
  auto owner = discussion();
  const auto viewed = owner ? owner->latestViewedItemCreateTime() : std::nullopt;
  if (!viewed) return false;
  const auto created = createDate();
  return !created || created->timeIntervalSinceDate(*viewed) <= 0;
}
