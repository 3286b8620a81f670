#pragma once
// A post of an enhanced course: its plain text, root topic, read state and cloud record.

#include "Model/EDCloudSyncedObject.h"
#include "Model/EDMaterial.h"
#include "Model/EDPostDataSource.h"
#include "UIKit/UIImage.h"

#include <memory>
#include <vector>

class EDDatabase;
class EDAssignment;
class EDDiscussion;
class EDEnhancedCourse;
class EDInstructor;
class EDTopic;

class EDPost : public EDCloudSyncedObject, public EDPostDataSource {
public:
  static inline const QString entityName = QStringLiteral("EDPost");

  ED_ATTRIBUTE_GETTER(QString, postID, override);
  ED_ATTRIBUTE_SETTER(QString, postID, PostID);
  ED_ATTRIBUTE_GETTER(QString, title, override);
  ED_ATTRIBUTE_SETTER(QString, title, Title);
  ED_ATTRIBUTE_GETTER(QString, message, override);
  ED_ATTRIBUTE_SETTER(QString, message, Message);
  ED_ATTRIBUTE_GETTER(QString, plainTextMessage, override);
  ED_ATTRIBUTE_SETTER(QString, plainTextMessage, PlainTextMessage);
  ED_ATTRIBUTE_GETTER(std::optional<NSDate>, publishTime, override);
  ED_ATTRIBUTE_SETTER(std::optional<NSDate>, publishTime, PublishTime);
  ED_ATTRIBUTE(QString, weekIdentifier, WeekIdentifier);
  ED_ATTRIBUTE(QString, monthIdentifier, MonthIdentifier);
  ED_ATTRIBUTE(NSInteger, rankForTopic, RankForTopic);
  ED_ATTRIBUTE_GETTER(bool, read);
  void setRead(const QVariant &v) override { setValue(v, QStringLiteral("read")); }
  ED_ATTRIBUTE_GETTER(bool, followed);
  void setFollowed(const QVariant &v) override { setValue(v, QStringLiteral("followed")); }

  std::shared_ptr<EDEnhancedCourse> course() const;
  void setCourse(const std::shared_ptr<EDEnhancedCourse> &value);
  std::shared_ptr<EDTopic> topic() const;
  void setTopic(const std::shared_ptr<EDTopic> &value);
  std::shared_ptr<EDTopic> rootTopic() const;
  void setRootTopic(const std::shared_ptr<EDTopic> &value);
  std::shared_ptr<EDInstructor> author() const;
  void setAuthor(const std::shared_ptr<EDInstructor> &value);
  std::vector<std::shared_ptr<EDAssignment>> assignments() const;
  std::vector<std::shared_ptr<EDDiscussion>> discussions() const;
  std::shared_ptr<EDCourseDataSource> courseDataSource() const override;
  std::vector<std::shared_ptr<EDAssignmentDataSource>> assignmentDataSources() const override;

  void didChangeValueForKey(const QString &key) override;

  // The announcements topic of a course: "OU_ANNOUNCE_<course ID>".
  static QString announcementTopicIDForCourseID(const QString &courseID);
  // Whether a topic ID is that course's announcements topic, without making the ID.
  static bool isAnnouncementTopicID(QStringView topicID, QStringView courseID);
  // The week key of a date: the week-based year × 1000 + the week of that year, in the current
  // calendar, so the last days of December may belong to week 1 of the next year.
  static QString weekIdentifierForDate(const NSDate &date);
  // The post with the ID, in the database's context for this thread.
  static std::shared_ptr<EDPost> postWithPostID(const QString &postID, EDDatabase &database);

  bool isAnnouncement() const override;
  bool isFollowed() const override { return followed(); }
  bool isRead() const override { return read(); }
  NSUInteger assignmentsCount() const override { return assignments().size(); }
  QString rootTopicName() const override;
  // The author's picture; nil without one (or when it does not decode).
  UIImagePtr authorImage() const override;
  QString topicID() const override;
  NSUInteger discussionsCount() const override;
  NSUInteger updatedDiscussionsCount() const override;
  std::optional<NSDate> latestDiscussionUpdateTime() const override;
  // Saves the post's context; a failure is logged and the changes stay for the next save.
  void saveChanges() override { (void)saveContext(); }

  QVariantMap cloudSyncDictionaryRepresentation() const override;
  void cloudSyncDeserializeFromDictionary(const QVariantMap &record) override;
};

using EDPostPtr = std::shared_ptr<EDPost>;
