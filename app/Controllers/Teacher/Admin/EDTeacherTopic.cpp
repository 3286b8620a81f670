#include "Controllers/Teacher/Admin/EDTeacherTopic.h"

#include "Controllers/Teacher/EDTeacherPost.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRModelObjectStamps.h"
#include "Teacher/NSObject+PropertyCopying.h"

#include <QHash>

#include <mutex>

EDTeacherTopicPtr EDTeacherTopic::initWithTopic(const LMRTopicPtr &topic) {
  auto adapter = std::make_shared<EDTeacherTopic>();
  if (topic) LMR::setPropertiesFromObject(*adapter, *topic);
  return adapter;
}

namespace {

// Every topic's count of published posts, from one pass over the session course's posts. Kept
// while that course stays the session's and no model object has been written since: a list asks
// each of its topics in turn.
struct EDTeacherTopic_Counts {
  std::mutex mutex;
  std::weak_ptr<LMRCourse> course;
  quint64 stamp = 0;
  QHash<QString, std::int32_t> counts;
};

std::int32_t EDTeacherTopic_publishedPosts(const LMRCoursePtr &course, const QString &topic) {
  static EDTeacherTopic_Counts kept;
  // Read before the posts: a write during the pass makes the next ask count again.
  const quint64 stamp = LMRModelObject_latestStamp();
  std::lock_guard lock(kept.mutex);
  if (kept.course.lock() != course || kept.stamp != stamp) {
    kept.counts.clear();
    for (const auto &post : course->posts())
      if (post && post->isPublished()) ++kept.counts[post->topic()];
    kept.course = course;
    kept.stamp = stamp;
  }
  return kept.counts.value(topic);
}

} // namespace

NSUInteger EDTeacherTopic::numberOfPosts() const {
  if (m_postsCount < 0) {
    // The session's course, not a parent adapter: the count follows what the teacher last fetched.
    const auto course = EDTeacherPost::sessionCourse();
    m_postsCount = course ? EDTeacherTopic_publishedPosts(course, topicID()) : 0;
  }
  return NSUInteger(m_postsCount);
}
