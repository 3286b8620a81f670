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

class EDEnhancedCourse : public EDBaseCourse, public EDCourseDataSource {
public:
  static inline const QString entityName = QStringLiteral("EDEnhancedCourse");

  QString courseURL() const { return stringForKey(QStringLiteral("courseURL")); }
  void setCourseURL(const QString &v) { setValue(v, QStringLiteral("courseURL")); }
  QString versionSynced() const { return stringForKey(QStringLiteral("versionSynced")); }
  void setVersionSynced(const QString &v) { setValue(v, QStringLiteral("versionSynced")); }
  QString checksumFailedVersion() const { return stringForKey(QStringLiteral("checksumFailedVersion")); }
  void setChecksumFailedVersion(const QString &v) { setValue(v, QStringLiteral("checksumFailedVersion")); }
  bool shelfSynced() const { return boolForKey(QStringLiteral("shelfSynced")); }
  void setShelfSynced(bool v) { setValue(v, QStringLiteral("shelfSynced")); }
  NSInteger publishState() const { return integerForKey(QStringLiteral("publishState")); }
  void setPublishState(NSInteger v) { setValue(v, QStringLiteral("publishState")); }
  NSInteger outlineNumberFormat() const { return integerForKey(QStringLiteral("outlineNumberFormat")); }
  void setOutlineNumberFormat(NSInteger v) { setValue(v, QStringLiteral("outlineNumberFormat")); }
  bool inSession() const { return boolForKey(QStringLiteral("inSession")); }
  void setInSession(bool v) { setValue(v, QStringLiteral("inSession")); }
  std::optional<NSDate> startDate() const override { return dateForKey(QStringLiteral("startDate")); }
  void setStartDate(const std::optional<NSDate> &v) { setDateForKey(v, QStringLiteral("startDate")); }
  std::optional<NSDate> endDate() const override { return dateForKey(QStringLiteral("endDate")); }
  void setEndDate(const std::optional<NSDate> &v) { setDateForKey(v, QStringLiteral("endDate")); }
  std::optional<NSDate> createDate() const { return dateForKey(QStringLiteral("createDate")); }
  void setCreateDate(const std::optional<NSDate> &v) { setDateForKey(v, QStringLiteral("createDate")); }
  std::optional<NSDate> modifyDate() const { return dateForKey(QStringLiteral("modifyDate")); }
  void setModifyDate(const std::optional<NSDate> &v) { setDateForKey(v, QStringLiteral("modifyDate")); }
  NSInteger duration() const { return integerForKey(QStringLiteral("duration")); }
  void setDuration(NSInteger v) { setValue(v, QStringLiteral("duration")); }
  QString departmentName() const { return stringForKey(QStringLiteral("departmentName")); }
  void setDepartmentName(const QString &v) { setValue(v, QStringLiteral("departmentName")); }
  QString contributorNames() const { return stringForKey(QStringLiteral("contributorNames")); }
  void setContributorNames(const QString &v) { setValue(v, QStringLiteral("contributorNames")); }
  QString enrollmentCode() const { return stringForKey(QStringLiteral("enrollmentCode")); }
  void setEnrollmentCode(const QString &v) { setValue(v, QStringLiteral("enrollmentCode")); }
  bool allowsDiscussion() const { return boolForKey(QStringLiteral("allowsDiscussion")); }
  void setAllowsDiscussion(bool v) { setValue(v, QStringLiteral("allowsDiscussion")); }
  QString discussionStatusRefreshURL() const override {
    return stringForKey(QStringLiteral("discussionStatusRefreshURL"));
  }
  void setDiscussionStatusRefreshURL(const QString &v) { setValue(v, QStringLiteral("discussionStatusRefreshURL")); }
  std::optional<NSDate> lastDiscussionSyncTime() const { return dateForKey(QStringLiteral("lastDiscussionSyncTime")); }
  void setLastDiscussionSyncTime(const std::optional<NSDate> &v) {
    setDateForKey(v, QStringLiteral("lastDiscussionSyncTime"));
  }
  quint32 numUnreadPosts() const { return unsigned32ForKey(QStringLiteral("numUnreadPosts")); }
  void setNumUnreadPosts(quint32 v) { setValue(qint64(v), QStringLiteral("numUnreadPosts")); }
  QString reportingParameters() const { return stringForKey(QStringLiteral("reportingParameters")); }
  void setReportingParameters(const QString &v) { setValue(v, QStringLiteral("reportingParameters")); }
  // The stored value, else the store page.
  QString socialURL() const {
    const QString url = stringForKey(QStringLiteral("socialURL"));
    return url.isNull() ? storeURL() : url;
  }
  void setSocialURL(const QString &v) { setValue(v, QStringLiteral("socialURL")); }
  bool addAssignmentsToCalendar() const { return boolForKey(QStringLiteral("addAssignmentsToCalendar")); }
  void setAddAssignmentsToCalendar(bool v) { setValue(v, QStringLiteral("addAssignmentsToCalendar")); }

  std::vector<std::shared_ptr<EDPost>> posts() const;
  std::vector<std::shared_ptr<EDTopic>> topics() const;
  std::vector<std::shared_ptr<EDWebPage>> infoPages() const;
  std::vector<std::shared_ptr<EDDiscussion>> discussions() const;
  std::vector<std::shared_ptr<EDInstructor>> instructors() const;
  std::shared_ptr<EDStudent> student() const;
  void setStudent(const std::shared_ptr<EDStudent> &value);

  QString courseID() const override { return EDBaseCourse::courseID(); }
  QString shortName() const override { return EDBaseCourse::shortName(); }
  std::vector<std::shared_ptr<EDPostDataSource>> postDataSources() const override;
  std::vector<std::shared_ptr<EDTopicDataSource>> topicDataSources() const override;

  // The host of courseURL, kept from its first successful use.
  QString hostname() const override;
  bool isCollection() const override { return false; }
  bool isInSession() const override { return inSession(); }
  bool hasFullSynced() const { return !versionSynced().isNull(); }
  bool isBlocked() const { return enrollState() == -1 && !hasFullSynced(); }
  bool isAllowingDiscussion() const override { return isPrivate() && allowsDiscussion(); }
  bool isCourseTeacher() const override { return enrollState() == 2; }
  bool isPrivate() const override { return publishState() == 1 || publishState() == 2; }
  // The "owner", else any instructor; nil without instructors.
  std::shared_ptr<EDInstructor> findPrimaryInstructor() const;
  // Stores the number of unread posts when it changed.
  void countUnreadPosts();
  NSUInteger unreadPostCount() const override { return numUnreadPosts(); }
  NSUInteger uncheckedAssignmentCount() const override;
  // The term runs now (both ends inclusive).
  bool currentlyInSession() const override;
  void clearToCloudOnlyShell() override;
  // Display names of the "editor" instructors.
  QStringList contributorsList() const;

private:
  mutable QString m_hostname;
};

using EDEnhancedCoursePtr = std::shared_ptr<EDEnhancedCourse>;
