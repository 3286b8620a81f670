#include "Controllers/Teacher/Admin/EDTeacherTopic.h"

#include "Controllers/Teacher/EDTeacherPost.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/NSObject+PropertyCopying.h"

EDTeacherTopicPtr EDTeacherTopic::initWithTopic(const LMRTopicPtr &topic) {
  auto adapter = std::make_shared<EDTeacherTopic>();
  if (topic) LMR::setPropertiesFromObject(*adapter, *topic);
  return adapter;
}

NSUInteger EDTeacherTopic::numberOfPosts() const {
  if (m_postsCount < 0) {
    // The session's course, not a parent adapter: the count follows what the teacher last fetched.
    std::int32_t count = 0;
    if (const auto course = EDTeacherPost::sessionCourse()) {
      const QString own = topicID();
      for (const auto &post : course->posts())
        if (post && post->topic() == own && post->isPublished()) ++count;
    }
    m_postsCount = count;
  }
  return NSUInteger(m_postsCount);
}
