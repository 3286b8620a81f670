#include "LMRLiteCourse.h"

#include "LMRConstants.h"
#include "NSObject+PropertyCopying.h"

#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSPredicate.h"
#include "Foundation/NSCalendar.h"
#include "Foundation/NSLog.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDDatabase.h"

const LMRModelClass &LMRLiteCourse::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRLiteCourse>(QStringLiteral("LMRLiteCourse"), nullptr,
                                                                      {text(QStringLiteral("addToShelfUrl")),
                                                                       text(QStringLiteral("courseVisibility")),
                                                                       text(QStringLiteral("coursePublishState")),
                                                                       date(QStringLiteral("createDate")),
                                                                       text(QStringLiteral("id")),
                                                                       boolean(QStringLiteral("isAffiliated")),
                                                                       text(QStringLiteral("imageUrl")),
                                                                       date(QStringLiteral("lastUpdate")),
                                                                       text(QStringLiteral("longName")),
                                                                       text(QStringLiteral("serviceUrl")),
                                                                       text(QStringLiteral("shortName")),
                                                                       text(QStringLiteral("storeUrl")),
                                                                       text(QStringLiteral("userFullName")),
                                                                       text(QStringLiteral("userSalutaion")),
                                                                       text(QStringLiteral("enrollCode")),
                                                                       text(QStringLiteral("teacherRole")),
                                                                       number(QStringLiteral("canDelete")),
                                                                       number(QStringLiteral("version")),
                                                                       date(QStringLiteral("startDate")),
                                                                       date(QStringLiteral("endDate")),
                                                                       number(QStringLiteral("inSession")),
                                                                       number(QStringLiteral("infoCount")),
                                                                       number(QStringLiteral("materialCount")),
                                                                       number(QStringLiteral("postsCount")),
                                                                       number(QStringLiteral("queueCount")),
                                                                       number(QStringLiteral("studentCount")),
                                                                       number(QStringLiteral("topicCount")),
                                                                       number(QStringLiteral("feedCount")),
                                                                       number(QStringLiteral("discussionCount")),
                                                                       number(QStringLiteral("editorCount")),
                                                                       text(QStringLiteral("ownerSalutaion")),
                                                                       text(QStringLiteral("ownerLastName")),
                                                                       text(QStringLiteral("transferRecipient")),
                                                                       number(QStringLiteral("courseTeacherCount")),
                                                                       text(QStringLiteral("ownerFirstName")),
                                                                       number(QStringLiteral("duration")),
                                                                       text(QStringLiteral("ownerFullName")),
                                                                       text(QStringLiteral("institutionName"))});
  return cls;
}

LMRLiteCoursePtr LMRLiteCourse::initWithCourse(const LMRModelObjectPtr &other) {
  auto course = std::make_shared<LMRLiteCourse>();
  if (other) LMR::setPropertiesFromObject(*course, *other);
  return course;
}

LMRModelObjectPtr LMRLiteCourse::copyObject() const {
  auto course = std::make_shared<LMRLiteCourse>();
  LMR::setPropertiesFromObject(*course, *this);
  return course;
}

NSUInteger LMRLiteCourse::teacherRoleType() const {
  if (const NSUInteger cached = m_roleType.load()) return cached;
  const NSUInteger type = LMRConstants::teacherRoleTypeForRoleString(teacherRole());
  m_roleType.store(type);
  return type;
}

NSDate LMRLiteCourse::suggestedStartDateForCourseCopy() const {
  std::lock_guard lock(m_datesLock);
  if (!m_suggestedStart) m_suggestedStart = NSDate::date();
  return *m_suggestedStart;
}

NSDate LMRLiteCourse::suggestedEndDateForCourseCopy() const {
  const NSDate start = suggestedStartDateForCourseCopy();
  std::lock_guard lock(m_datesLock);
  if (!m_suggestedEnd) {
    const auto begin = startDate();
    const auto end = endDate();
    const double length = begin && end ? end->timeIntervalSinceDate(*begin) : 0.0;
    m_suggestedEnd = start.dateByAddingTimeInterval(length);
  }
  return *m_suggestedEnd;
}

bool LMRLiteCourse::isExpired() const {
  const auto end = endDate();
  if (!end) return false;
  const auto calendar = NSCalendar::currentCalendar();
  return calendar->startOfDayForDate(NSDate::date()).timeIntervalSinceReferenceDate() >=
         calendar->startOfDayForDate(*end).timeIntervalSinceReferenceDate();
}

QVariant LMRLiteCourse::discussionCount() const {
  const QVariant count = numberValue(QStringLiteral("discussionCount"));
  if (count.isValid()) return count;
  std::call_once(m_discussionCountOnce, [this] {
    const auto library = EDCourseLibrary::sharedInstance();
    const auto context = library && library->libraryDb() ? library->libraryMoc() : nullptr;
    if (!context) return;
    auto request = NSFetchRequest::fetchRequestWithEntityName(QStringLiteral("EDDiscussion"));
    request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("course.courseID == %@"), id()));
    NSErrorPtr error;
    const NSUInteger counted = context->countForFetchRequest(request, &error);
    if (counted == NSUInteger(NSNotFound)) {
      NSLog("LMRLiteCourse: counting the discussions of a course failed: %@", error ? error->description() : QString());
      return;
    }
    const_cast<LMRLiteCourse *>(this)->setDiscussionCount(QVariant(qlonglong(counted)));
  });
  return numberValue(QStringLiteral("discussionCount"));
}
