#pragma once
// A post of the teacher's current course as the student post screens and lists see it: a snapshot
// of the web-API post that answers the post protocol, with its activities wrapped as assignments.
// Read state does not exist here; follow state and discussion counts are those of the local post
// of the same ID, when the teacher also has the course in the library.

#include "Model/EDPostDataSource.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRPost.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class EDPost;
class EDTeacherAssignment;

inline const QString kEDPostDataSourceReadNotification = QStringLiteral("kEDPostDataSourceReadNotification");

class EDTeacherPost : public LMRPost, public EDPostDataSource {
public:
  // The teacher session's current full course; nil when none.
  static LMRCoursePtr sessionCourse();

  // An empty adapter (the reorder screen's placeholder rows).
  EDTeacherPost() = default;
  // A copy of every declared property of the web-API post.
  static std::shared_ptr<EDTeacherPost> initWithPost(const LMRPostPtr &post);

  // One adapter per activity, made on first use and kept.
  std::vector<std::shared_ptr<EDTeacherAssignment>> assignments() const;
  // The week key of publishTime; null without one.
  QString weekIdentifier() const;
  // The rank of the session course's topic of the post's topic; 0 while none matches.
  std::int32_t rootTopicRank() const;
  // The session course's topics by ID (the first of each), name and rank: for reading the ranks
  // of many posts with one pass over the topics. A topic not in it is looked up as above.
  using TopicIndex = QHash<QString, std::pair<QString, std::int32_t>>;
  static TopicIndex sessionTopicIndex();
  // `topic`: the post's topic as the caller has just read it.
  std::int32_t rootTopicRank(const TopicIndex &index, const QString &topic) const;
  // Also forgets the looked-up topic name and rank, so a moved post sorts under its new topic.
  void setTopic(const QString &topic);

  // EDPostDataSource.
  std::vector<std::shared_ptr<EDAssignmentDataSource>> assignmentDataSources() const override;
  NSUInteger assignmentsCount() const override;
  // The course adapter that wrapped this post; a post made on its own builds one from the
  // session's current course when first asked, and keeps it.
  std::shared_ptr<EDCourseDataSource> courseDataSource() const override;
  // Held weakly: the course keeps its posts.
  void setCourseDataSource(const std::weak_ptr<EDCourseDataSource> &course);
  NSUInteger discussionsCount() const override;
  NSUInteger updatedDiscussionsCount() const override;
  std::optional<NSDate> latestDiscussionUpdateTime() const override;
  bool isAnnouncement() const override;
  bool isFollowed() const override;
  bool isRead() const override { return true; }
  QString message() const override { return LMRPost::message(); }
  QString plainTextMessage() const override;
  QString postID() const override { return externalId(); }
  // The publish date, else the modification date.
  std::optional<NSDate> publishTime() const override;
  // Null while no topic of the session course matches.
  QString rootTopicName() const override;
  QString title() const override { return LMRPost::title(); }
  QString topicID() const override { return topic(); }
  void setFollowed(const QVariant &followed) override;
  // Only posts kEDPostDataSourceReadNotification.
  void setRead(const QVariant &read) override;
  UIImagePtr authorImage() const override { return nullptr; }
  // Saves the local post of the same ID, if there is one.
  void saveChanges() override;
  std::optional<NSDate> modifyDate() const override { return LMRPost::modifyDate(); }
  std::optional<bool> isPublished() const override { return LMRPost::isPublished(); }

private:
  std::shared_ptr<EDPost> localPost() const;
  // Fills the topic name and rank from the session course when still unset; `topicRead` is the
  // post's topic when the caller has just read it.
  void lookUpTopic(const TopicIndex *index = nullptr, const QString *topicRead = nullptr) const;

  mutable std::mutex m_cacheMutex;
  mutable std::optional<std::vector<std::shared_ptr<EDTeacherAssignment>>> m_assignments;
  mutable std::optional<std::pair<QString, QString>> m_plainTextMessage;
  mutable std::optional<QString> m_rootTopicName;
  mutable std::int32_t m_rootTopicRank = 0;
  std::weak_ptr<EDCourseDataSource> m_parentCourse;
  mutable std::shared_ptr<EDCourseDataSource> m_ownCourse;
};

using EDTeacherPostPtr = std::shared_ptr<EDTeacherPost>;
