/*
 * Resolves an instructor's courses, posts, discussions and replies by key, and redirects the
 * picture keys to the discussion avatar.
 */
#include "Model/EDInstructor.h"

#include "Model/EDDiscussion.h"
#include "Model/EDDiscussionReply.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"

std::vector<std::shared_ptr<EDEnhancedCourse>> EDInstructor::courses() const {
  return objectsForKey<EDEnhancedCourse>(QStringLiteral("courses"));
}
std::vector<std::shared_ptr<EDPost>> EDInstructor::posts() const {
  return objectsForKey<EDPost>(QStringLiteral("posts"));
}
std::vector<std::shared_ptr<EDDiscussion>> EDInstructor::authoredDiscussions() const {
  return objectsForKey<EDDiscussion>(QStringLiteral("authoredDiscussions"));
}
std::vector<std::shared_ptr<EDDiscussionReply>> EDInstructor::authoredReplies() const {
  return objectsForKey<EDDiscussionReply>(QStringLiteral("authoredReplies"));
}

// Names the key that holds the discussion version of a given one: "pictureURL" gives
// "discussionAvatarURL". The two picture keys must be caught here before the rest goes to
// EDPerson, which decides for other keys.
QString EDInstructor::discussionCounterpartForKey(const QString &key) const {
  if (key == QLatin1String("pictureURL")) return QStringLiteral("discussionAvatarURL");
  if (key == QLatin1String("pictureData")) return QStringLiteral("discussionAvatarImage");
  return EDPerson::discussionCounterpartForKey(key);
}
