/*
 * Describes a course whose attributes live in the managed object and which also serves as data
 * source for the course screens. Raw attributes come from the macros; the predicates below combine
 * them into answers such as blocked, private or open to discussion. The unread count is a stored
 * number that countUnreadPosts() refreshes, so callers read it without a query.
 */
#pragma once
// A course of the course directory service, with posts, topics, info pages and discussions.

#include "Model/EDBaseCourse.h"
#include "Model/EDCourseDataSource.h"

#include <memory>
#include <vector>

class EDDiscussion;
class EDInstructor;
class EDPost;
class EDStudent;
class EDTopic;
class EDWebPage;

// EDBaseCourse supplies the storage and EDCourseDataSource the interface; overrides in this class
// tie the two together.
class EDEnhancedCourse : public EDBaseCourse, public EDCourseDataSource {
public:
  static inline const QString entityName = QStringLiteral("EDEnhancedCourse");

  ED_ATTRIBUTE(QString, courseURL, CourseURL);
  ED_ATTRIBUTE(QString, versionSynced, VersionSynced);
  ED_ATTRIBUTE(QString, checksumFailedVersion, ChecksumFailedVersion);
  ED_ATTRIBUTE(bool, shelfSynced, ShelfSynced);
  ED_ATTRIBUTE(NSInteger, publishState, PublishState);
  ED_ATTRIBUTE(NSInteger, outlineNumberFormat, OutlineNumberFormat);
  ED_ATTRIBUTE(bool, inSession, InSession);
  // Split into getter and setter because ED_ATTRIBUTE would apply override to both.
  ED_ATTRIBUTE_GETTER(std::optional<NSDate>, startDate, override);
  ED_ATTRIBUTE_SETTER(std::optional<NSDate>, startDate, StartDate);
  ED_ATTRIBUTE_GETTER(std::optional<NSDate>, endDate, override);
  ED_ATTRIBUTE_SETTER(std::optional<NSDate>, endDate, EndDate);
  ED_ATTRIBUTE(std::optional<NSDate>, createDate, CreateDate);
  ED_ATTRIBUTE(std::optional<NSDate>, modifyDate, ModifyDate);
  ED_ATTRIBUTE(NSInteger, duration, Duration);
  ED_ATTRIBUTE(QString, departmentName, DepartmentName);
  ED_ATTRIBUTE(QString, contributorNames, ContributorNames);
  ED_ATTRIBUTE(QString, enrollmentCode, EnrollmentCode);
  ED_ATTRIBUTE(bool, allowsDiscussion, AllowsDiscussion);
  ED_ATTRIBUTE_GETTER(QString, discussionStatusRefreshURL, override);
  ED_ATTRIBUTE_SETTER(QString, discussionStatusRefreshURL, DiscussionStatusRefreshURL);
  ED_ATTRIBUTE(std::optional<NSDate>, lastDiscussionSyncTime, LastDiscussionSyncTime);
  ED_ATTRIBUTE(quint32, numUnreadPosts, NumUnreadPosts);
  ED_ATTRIBUTE(QString, reportingParameters, ReportingParameters);
  // The stored value, else the store page.
  QString socialURL() const {
    // Only a null value falls back to the store page; an empty but non-null text is returned as it
    // is.
    const QString url = stringForKey(QStringLiteral("socialURL"));
    return url.isNull() ? storeURL() : url;
  }
  ED_ATTRIBUTE_SETTER(QString, socialURL, SocialURL);
  ED_ATTRIBUTE(bool, addAssignmentsToCalendar, AddAssignmentsToCalendar);

  std::vector<std::shared_ptr<EDPost>> posts() const;
  std::vector<std::shared_ptr<EDTopic>> topics() const;
  std::vector<std::shared_ptr<EDWebPage>> infoPages() const;
  std::vector<std::shared_ptr<EDDiscussion>> discussions() const;
  std::vector<std::shared_ptr<EDInstructor>> instructors() const;
  std::shared_ptr<EDStudent> student() const;
  void setStudent(const std::shared_ptr<EDStudent> &value);

  // A function inherited from one base does not implement a virtual of the other, so the base
  // course's version is called explicitly.
  QString courseID() const override { return EDBaseCourse::courseID(); }
  QString shortName() const override { return EDBaseCourse::shortName(); }
  std::vector<std::shared_ptr<EDPostDataSource>> postDataSources() const override;
  std::vector<std::shared_ptr<EDTopicDataSource>> topicDataSources() const override;

  // The host of courseURL, kept from its first successful use.
  QString hostname() const override;
  bool isCollection() const override { return false; }
  bool isInSession() const override { return inSession(); }
  // Tests for null, not for empty: a version of "" would count as synced. Clearing to a shell
  // therefore writes a null QString.
  bool hasFullSynced() const { return !versionSynced().isNull(); }
  // A course that has a synced version is not blocked, even while enrollState is -1.
  bool isBlocked() const { return enrollState() == -1 && !hasFullSynced(); }
  // The flag alone is not enough: with allowsDiscussion set but publishState 0, isPrivate() is
  // false and so is this.
  bool isAllowingDiscussion() const override { return isPrivate() && allowsDiscussion(); }
  bool isCourseTeacher() const override { return enrollState() == 2; }
  // Exactly the publish states 1 and 2 count as private; a state that was never stored reads as 0
  // and does not.
  bool isPrivate() const override { return publishState() == 1 || publishState() == 2; }
  // The "owner", else any instructor; nil without instructors.
  std::shared_ptr<EDInstructor> findPrimaryInstructor() const;
  // Stores the number of unread posts when it changed.
  void countUnreadPosts();
  // As current as the last write of the number, since nothing is counted here. Call
  // countUnreadPosts() after read flags change; uncheckedAssignmentCount() needs no such step
  // because it runs its query each time.
  NSUInteger unreadPostCount() const override { return numUnreadPosts(); }
  NSUInteger uncheckedAssignmentCount() const override;
  // The term runs now (both ends inclusive).
  bool currentlyInSession() const override;
  void clearToCloudOnlyShell() override;
  // Display names of the "editor" instructors.
  QStringList contributorsList() const;

private:
  // Mutable because the const hostname() fills it on demand; null until a host is known.
  mutable QString m_hostname;
};

using EDEnhancedCoursePtr = std::shared_ptr<EDEnhancedCourse>;
