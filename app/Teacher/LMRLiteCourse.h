#pragma once
// One entry of the teacher's course list (the short form of a course).

#include "LMRModelObject.h"

#include <atomic>

class LMRLiteCourse;
using LMRLiteCoursePtr = std::shared_ptr<LMRLiteCourse>;

class LMRLiteCourse : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRLiteCourse)
public:
  LMRLiteCourse() = default;
  // A copy of `other`'s properties; empty for none.
  static LMRLiteCoursePtr initWithCourse(const LMRModelObjectPtr &other);
  LMRModelObjectPtr copyObject() const override;

  LMR_TEXT_PROPERTY(addToShelfUrl, AddToShelfUrl)
  LMR_TEXT_PROPERTY(courseVisibility, CourseVisibility)
  LMR_TEXT_PROPERTY(coursePublishState, CoursePublishState)
  LMR_DATE_PROPERTY(createDate, CreateDate)
  LMR_TEXT_PROPERTY(id, Id)
  LMR_BOOL_PROPERTY(isAffiliated, IsAffiliated)
  LMR_TEXT_PROPERTY(imageUrl, ImageUrl)
  LMR_DATE_PROPERTY(lastUpdate, LastUpdate)
  LMR_TEXT_PROPERTY(longName, LongName)
  LMR_TEXT_PROPERTY(serviceUrl, ServiceUrl)
  LMR_TEXT_PROPERTY(shortName, ShortName)
  LMR_TEXT_PROPERTY(storeUrl, StoreUrl)
  LMR_TEXT_PROPERTY(userFullName, UserFullName)
  LMR_TEXT_PROPERTY(userSalutaion, UserSalutaion)
  LMR_TEXT_PROPERTY(enrollCode, EnrollCode)
  LMR_TEXT_PROPERTY(teacherRole, TeacherRole)
  LMR_NUMBER_PROPERTY(canDelete, CanDelete)
  LMR_NUMBER_PROPERTY(version, Version)
  LMR_DATE_PROPERTY(startDate, StartDate)
  LMR_DATE_PROPERTY(endDate, EndDate)
  LMR_NUMBER_PROPERTY(inSession, InSession)
  LMR_NUMBER_PROPERTY(infoCount, InfoCount)
  LMR_NUMBER_PROPERTY(materialCount, MaterialCount)
  LMR_NUMBER_PROPERTY(postsCount, PostsCount)
  LMR_NUMBER_PROPERTY(queueCount, QueueCount)
  LMR_NUMBER_PROPERTY(studentCount, StudentCount)
  LMR_NUMBER_PROPERTY(topicCount, TopicCount)
  LMR_NUMBER_PROPERTY(feedCount, FeedCount)
  LMR_NUMBER_PROPERTY(editorCount, EditorCount)
  LMR_TEXT_PROPERTY(ownerSalutaion, OwnerSalutaion)
  LMR_TEXT_PROPERTY(ownerLastName, OwnerLastName)
  LMR_TEXT_PROPERTY(transferRecipient, TransferRecipient)
  LMR_NUMBER_PROPERTY(courseTeacherCount, CourseTeacherCount)
  LMR_TEXT_PROPERTY(ownerFirstName, OwnerFirstName)
  LMR_NUMBER_PROPERTY(duration, Duration)
  LMR_TEXT_PROPERTY(ownerFullName, OwnerFullName)
  LMR_TEXT_PROPERTY(institutionName, InstitutionName)

  // The number from the JSON or a caller; otherwise the discussions of the course in the local
  // store, counted once and kept.
  QVariant discussionCount() const;
  void setDiscussionCount(const QVariant &count) { setValueForKey(QStringLiteral("discussionCount"), count); }

  // The role type of `teacherRole` (LMRConstants), cached once it is not 0.
  NSUInteger teacherRoleType() const;
  // Worked out on first request and kept: now, and now plus the session's length.
  NSDate suggestedStartDateForCourseCopy() const;
  NSDate suggestedEndDateForCourseCopy() const;
  bool isPublicCourse() const { return courseVisibility() == QLatin1String("PUBLIC"); }
  bool isMarkedCourse() const { return coursePublishState() == QLatin1String("MARKED"); }
  bool isPublishedCourse() const { return coursePublishState() == QLatin1String("INSTORE"); }
  // Today is on or after the end date's day.
  bool isExpired() const;
  bool containsCourseImage() const { return !imageUrl().isEmpty(); }

private:
  mutable std::atomic<NSUInteger> m_roleType{0};
  mutable std::mutex m_datesLock;
  mutable std::optional<NSDate> m_suggestedStart;
  mutable std::optional<NSDate> m_suggestedEnd;
  mutable std::once_flag m_discussionCountOnce;
};
