#include "Model/EDPost.h"

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSCalendar.h"
#include "Foundation/NSDateComponents.h"
#include "Foundation/NSThread.h"
#include "Library/EDDatabase.h"
#include "Text/QVHTMLStripper.h"

#include "Model/EDAssignment.h"
#include "Model/EDDiscussion.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDInstructor.h"
#include "Model/EDTopic.h"

std::shared_ptr<EDEnhancedCourse> EDPost::course() const {
  return objectForKey<EDEnhancedCourse>(QStringLiteral("course"));
}
void EDPost::setCourse(const std::shared_ptr<EDEnhancedCourse> &value) { setValue(value, QStringLiteral("course")); }
std::shared_ptr<EDTopic> EDPost::topic() const { return objectForKey<EDTopic>(QStringLiteral("topic")); }
void EDPost::setTopic(const std::shared_ptr<EDTopic> &value) { setValue(value, QStringLiteral("topic")); }
std::shared_ptr<EDTopic> EDPost::rootTopic() const { return objectForKey<EDTopic>(QStringLiteral("rootTopic")); }
void EDPost::setRootTopic(const std::shared_ptr<EDTopic> &value) { setValue(value, QStringLiteral("rootTopic")); }
std::shared_ptr<EDInstructor> EDPost::author() const { return objectForKey<EDInstructor>(QStringLiteral("author")); }
void EDPost::setAuthor(const std::shared_ptr<EDInstructor> &value) { setValue(value, QStringLiteral("author")); }
std::vector<std::shared_ptr<EDAssignment>> EDPost::assignments() const {
  return objectsForKey<EDAssignment>(QStringLiteral("assignments"));
}
std::vector<std::shared_ptr<EDDiscussion>> EDPost::discussions() const {
  return objectsForKey<EDDiscussion>(QStringLiteral("discussions"));
}

std::shared_ptr<EDCourseDataSource> EDPost::courseDataSource() const { return course(); }
std::vector<std::shared_ptr<EDAssignmentDataSource>> EDPost::assignmentDataSources() const {
  auto all = assignments();
  return {all.begin(), all.end()};
}

namespace {
constexpr QStringView kEDPostAnnouncementTopicPrefix = u"OU_ANNOUNCE_";
} // namespace

QString EDPost::announcementTopicIDForCourseID(const QString &courseID) {
  return kEDPostAnnouncementTopicPrefix.toString() + courseID;
}

bool EDPost::isAnnouncementTopicID(QStringView topicID, QStringView courseID) {
  return topicID.size() == kEDPostAnnouncementTopicPrefix.size() + courseID.size() &&
         topicID.startsWith(kEDPostAnnouncementTopicPrefix) &&
         topicID.sliced(kEDPostAnnouncementTopicPrefix.size()) == courseID;
}

QString EDPost::weekIdentifierForDate(const NSDate &date) {
  auto parts =
      NSCalendar::currentCalendar()->components(NSCalendarUnitYearForWeekOfYear | NSCalendarUnitWeekOfYear, date);
  return QString::number(qint64(parts->yearForWeekOfYear()) * 1000 + parts->weekOfYear());
}

std::shared_ptr<EDPost> EDPost::postWithPostID(const QString &postID, EDDatabase &database) {
  if (postID.isEmpty()) return nullptr;
  return std::dynamic_pointer_cast<EDPost>(fetchFirstOnThisThread(
      database, entityName, NSPredicate::predicateWithFormat(QStringLiteral("postID == %@"), postID)));
}

void EDPost::didChangeValueForKey(const QString &key) {
  EDManagedObject::didChangeValueForKey(key);
  if (key == QLatin1String("message")) {
    if (message().isNull()) return;
    QVHTMLStripper stripper;
    stripper.setConvertListItems(true);
    setPlainTextMessage(stripper.stripHTMLString(message()));
  } else if (key == QLatin1String("topic")) {
    auto filedUnder = topic();
    auto root = filedUnder ? filedUnder->rootTopic() : nullptr;
    setRootTopic(root ? root : filedUnder);
  } else if (key == QLatin1String("read")) {
    updateCloudSyncModificationDate();
    if (auto owner = course()) owner->countUnreadPosts();
  }
}

bool EDPost::isAnnouncement() const {
  auto root = rootTopic();
  auto owner = course();
  return root && owner && isAnnouncementTopicID(root->topicID(), owner->courseID());
}

QString EDPost::rootTopicName() const {
  auto root = rootTopic();
  return root ? root->name() : QString();
}

UIImagePtr EDPost::authorImage() const {
  auto writer = author();
  const QByteArray picture = writer ? writer->pictureData() : QByteArray();
  return picture.isEmpty() ? nullptr : UIImage::imageWithData(picture);
}

QString EDPost::topicID() const {
  auto filedUnder = topic();
  return filedUnder ? filedUnder->topicID() : QString();
}

NSUInteger EDPost::discussionsCount() const {
  return countOfEntity(EDDiscussion::entityName,
                       NSPredicate::predicateWithFormat(QStringLiteral("post == %@"), selfAs<EDPost>()));
}

NSUInteger EDPost::updatedDiscussionsCount() const {
  // Never read, or something newer than what the student saw has arrived.
  return countOfEntity(EDDiscussion::entityName,
                       NSPredicate::predicateWithFormat(
                           QStringLiteral("post == %@ AND (read == NO OR read == nil OR latestItemCreateTime > "
                                          "latestViewedItemCreateTime)"),
                           selfAs<EDPost>()));
}

std::optional<NSDate> EDPost::latestDiscussionUpdateTime() const {
  auto context = managedObjectContext();
  if (!context) return std::nullopt;
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDDiscussion::entityName);
  request->setPredicate(
      NSPredicate::predicateWithFormat(QStringLiteral("post == %@ AND latestItemCreateTime != nil"), selfAs<EDPost>()));
  request->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("latestItemCreateTime"), false)});
  request->setFetchLimit(1);
  NSErrorPtr error;
  auto newest = context->executeFetchRequestOf<EDDiscussion>(request, &error);
  return newest.empty() ? std::nullopt : newest.front()->latestItemCreateTime();
}

QVariantMap EDPost::cloudSyncDictionaryRepresentation() const {
  return cloudSyncRecordWithFlag(QStringLiteral("read"));
}

void EDPost::cloudSyncDeserializeFromDictionary(const QVariantMap &record) {
  setRead(record.value(QStringLiteral("read")));
  applyCloudSyncModificationDate(record);
}
