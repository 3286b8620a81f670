#include "Controllers/Teacher/Admin/EDTeacherCourse.h"

#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Teacher/NSObject+PropertyCopying.h"

#include <QUrl>

EDTeacherCoursePtr EDTeacherCourse::initWithCourse(const LMRCoursePtr &course) {
  auto adapter = std::make_shared<EDTeacherCourse>();
  if (course) LMR::setPropertiesFromObject(*adapter, *course);
  adapter->dropPostCaches();
  adapter->m_topicsSet.reset();
  return adapter;
}

void EDTeacherCourse::setPosts(const std::optional<QList<LMRPostPtr>> &posts) {
  LMRCourse::setPosts(posts);
  dropPostCaches();
  m_topicsSet.reset();
}

void EDTeacherCourse::setTopics(const std::optional<QList<LMRTopicPtr>> &topics) {
  LMRCourse::setTopics(topics);
  m_topicsSet.reset();
}

void EDTeacherCourse::dropPostCaches() {
  m_postsSet.reset();
  m_publishedPosts.reset();
  m_postsCount = m_draftsCount = m_assignmentsCount = -1;
}

std::weak_ptr<EDCourseDataSource> EDTeacherCourse::weakSelf() const {
  return std::dynamic_pointer_cast<EDTeacherCourse>(std::const_pointer_cast<LMRModelObject>(weak_from_this().lock()));
}

void EDTeacherCourse::buildPosts() const {
  if (m_postsSet) return;
  const auto me = weakSelf();
  const auto posts = LMRCourse::posts();
  std::vector<EDTeacherPostPtr> made;
  made.reserve(std::size_t(posts.size()));
  std::int32_t published = 0, drafts = 0, assignments = 0;
  for (const auto &post : posts) {
    if (!post) continue;
    auto wrapper = EDTeacherPost::initWithPost(post);
    wrapper->setCourseDataSource(me);
    if (post->isPublished()) {
      ++published;
      assignments += std::int32_t(wrapper->assignmentsCount());
    } else {
      ++drafts;
    }
    made.push_back(std::move(wrapper));
  }
  m_postsCount = published;
  m_draftsCount = drafts;
  m_assignmentsCount = assignments;
  m_postsSet = std::move(made);
}

const std::vector<EDTeacherPostPtr> &EDTeacherCourse::postsSet() const {
  buildPosts();
  return *m_postsSet;
}

const std::vector<EDTeacherPostPtr> &EDTeacherCourse::publishedPosts() const {
  if (!m_publishedPosts) {
    const auto me = weakSelf();
    std::vector<EDTeacherPostPtr> made;
    for (const auto &post : LMRCourse::posts())
      if (post && post->isPublished()) {
        made.push_back(EDTeacherPost::initWithPost(post));
        made.back()->setCourseDataSource(me);
      }
    m_publishedPosts = std::move(made);
  }
  return *m_publishedPosts;
}

const std::vector<EDTeacherTopicPtr> &EDTeacherCourse::topicsSet() const {
  if (!m_topicsSet) {
    std::vector<EDTeacherTopicPtr> made;
    for (const auto &topic : LMRCourse::topics())
      if (topic) made.push_back(EDTeacherTopic::initWithTopic(topic));
    m_topicsSet = std::move(made);
  }
  return *m_topicsSet;
}

std::vector<std::shared_ptr<EDPostDataSource>> EDTeacherCourse::postDataSources() const {
  const auto &posts = postsSet();
  return {posts.begin(), posts.end()};
}

std::vector<std::shared_ptr<EDTopicDataSource>> EDTeacherCourse::topicDataSources() const {
  const auto &topics = topicsSet();
  return {topics.begin(), topics.end()};
}

QString EDTeacherCourse::discussionStatusRefreshURL() const {
  const auto library = EDCourseLibrary::sharedInstance();
  if (!library || !library->libraryDb()) return {};
  const auto local = EDBaseCourse::courseForCourseID(courseID(), *library->libraryDb());
  if (const auto enhanced = std::dynamic_pointer_cast<EDEnhancedCourse>(local))
    return enhanced->discussionStatusRefreshURL();
  return {};
}

QString EDTeacherCourse::hostname() const {
  const QString url = courseUrl();
  if (url.isNull()) return {};
  return QUrl(url).host();
}

bool EDTeacherCourse::hasDrafts() const {
  buildPosts();
  return m_draftsCount > 0;
}

NSUInteger EDTeacherCourse::unreadPostCount() const {
  buildPosts();
  return NSUInteger(m_postsCount);
}

NSUInteger EDTeacherCourse::uncheckedAssignmentCount() const {
  buildPosts();
  return NSUInteger(m_assignmentsCount);
}

NSUInteger EDTeacherCourse::unreadDraftsCount() const {
  buildPosts();
  return NSUInteger(m_draftsCount);
}
