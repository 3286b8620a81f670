#pragma once
// A taught course as the student posts, calendar and topic screens see it: a snapshot of the
// session's web-API course whose posts and topics are wrapped once and kept, with the counts of
// published posts, drafts and published assignments. Replacing the post list drops the post
// caches and the topics; replacing the topic list drops the topics only.

#include "Controllers/Teacher/Admin/EDTeacherTopic.h"
#include "Controllers/Teacher/EDTeacherPost.h"
#include "Model/EDCourseDataSource.h"
#include "Teacher/LMRCourse.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class EDTeacherCourse;
using EDTeacherCoursePtr = std::shared_ptr<EDTeacherCourse>;

class EDTeacherCourse : public LMRCourse, public EDCourseDataSource {
public:
  EDTeacherCourse() = default;
  // A copy of every declared property of the course; all counts -1.
  static EDTeacherCoursePtr initWithCourse(const LMRCoursePtr &course);

  void setPosts(const std::optional<QList<LMRPostPtr>> &posts);
  void setTopics(const std::optional<QList<LMRTopicPtr>> &topics);

  // The caches: unordered, as the screens sort them themselves. Main thread only.
  const std::vector<EDTeacherPostPtr> &postsSet() const;
  const std::vector<EDTeacherPostPtr> &publishedPosts() const;
  const std::vector<EDTeacherTopicPtr> &topicsSet() const;

  // -1 until the posts are wrapped.
  std::int32_t postsCount() const { return m_postsCount; }
  std::int32_t draftsCount() const { return m_draftsCount; }
  std::int32_t assignmentsCount() const { return m_assignmentsCount; }
  void setPostsCount(std::int32_t count) { m_postsCount = count; }
  void setDraftsCount(std::int32_t count) { m_draftsCount = count; }
  void setAssignmentsCount(std::int32_t count) { m_assignmentsCount = count; }

  // EDCourseDataSource.
  std::vector<std::shared_ptr<EDPostDataSource>> postDataSources() const override;
  std::vector<std::shared_ptr<EDTopicDataSource>> topicDataSources() const override;
  bool isAllowingDiscussion() const override { return allowsDiscussion().toBool(); }
  QString courseID() const override { return externalId(); }
  bool currentlyInSession() const override { return inSession().toBool(); }
  // The local course record's, when the teacher also has the course in the library.
  QString discussionStatusRefreshURL() const override;
  std::optional<NSDate> endDate() const override { return LMRCourse::endDate(); }
  QString hostname() const override;
  bool isInSession() const override { return currentlyInSession(); }
  QString shortName() const override { return LMRCourse::shortName(); }
  std::optional<NSDate> startDate() const override { return LMRCourse::startDate(); }
  bool hasDrafts() const override;
  // No unread state here: the number of published posts.
  NSUInteger unreadPostCount() const override;
  // The assignments of the published posts.
  NSUInteger uncheckedAssignmentCount() const override;
  NSUInteger unreadDraftsCount() const override;

private:
  std::weak_ptr<EDCourseDataSource> weakSelf() const;
  void buildPosts() const;
  void dropPostCaches();

  mutable std::optional<std::vector<EDTeacherPostPtr>> m_postsSet;
  mutable std::optional<std::vector<EDTeacherPostPtr>> m_publishedPosts;
  mutable std::optional<std::vector<EDTeacherTopicPtr>> m_topicsSet;
  mutable std::int32_t m_postsCount = -1;
  mutable std::int32_t m_draftsCount = -1;
  mutable std::int32_t m_assignmentsCount = -1;
};
