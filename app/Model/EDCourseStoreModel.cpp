// The course store model, declared in code.

#include "Model/EDCourseStoreModel.h"

#include "Model/EDAssignment.h"
#include "Model/EDBaseCourse.h"
#include "Model/EDDiscussion.h"
#include "Model/EDDiscussionReply.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDInstructor.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterial.h"
#include "Model/EDMaterialAV.h"
#include "Model/EDMaterialApp.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDMaterialDocument.h"
#include "Model/EDMaterialImage.h"
#include "Model/EDMaterialLink.h"
#include "Model/EDPost.h"
#include "Model/EDStudent.h"
#include "Model/EDTopic.h"
#include "Model/EDWebPage.h"

#include "CoreData/NSManagedObjectModel.h"

namespace {

void declareEntities(NSManagedObjectModelBuilder &b) {
  b.entity(EDBaseCourse::entityName)
      .objectClass<EDBaseCourse>()
      .abstract()
      .attribute(QStringLiteral("courseID"), NSStringAttributeType,
                 {.optional = false, .defaultValue = {}, .indexed = true})
      .attribute(QStringLiteral("longName"), NSStringAttributeType)
      .attribute(QStringLiteral("shortName"), NSStringAttributeType)
      .attribute(QStringLiteral("courseDescription"), NSStringAttributeType)
      .attribute(QStringLiteral("category"), NSStringAttributeType, {.defaultValue = QString(QLatin1String(""))})
      .attribute(QStringLiteral("institutionName"), NSStringAttributeType, {.defaultValue = QString(QLatin1String(""))})
      .attribute(QStringLiteral("sortName"), NSStringAttributeType,
                 {.optional = true, .defaultValue = {}, .indexed = true})
      .attribute(QStringLiteral("sortCategory"), NSStringAttributeType)
      .attribute(QStringLiteral("sortInstitution"), NSStringAttributeType)
      .attribute(QStringLiteral("sortOrder"), NSUnsignedInteger64AttributeType,
                 {.optional = true, .defaultValue = {}, .indexed = true})
      .attribute(QStringLiteral("tarvidID"), NSUnsignedInteger64AttributeType)
      .attribute(QStringLiteral("storeURL"), NSStringAttributeType)
      .attribute(QStringLiteral("feedURL"), NSStringAttributeType)
      .attribute(QStringLiteral("coverArtURL"), NSStringAttributeType)
      .attribute(QStringLiteral("coverArtSource"), NSInteger16AttributeType, {.defaultValue = 0})
      .attribute(QStringLiteral("binderColorHex"), NSInteger64AttributeType, {.defaultValue = qint64(0xFF5A5A5A)})
      .attribute(QStringLiteral("isBinderColorLight"), NSBooleanAttributeType)
      .attribute(QStringLiteral("enrollState"), NSInteger16AttributeType, {.defaultValue = 0})
      .attribute(QStringLiteral("hidden"), NSInteger16AttributeType, {.defaultValue = 0, .indexed = true})
      .attribute(QStringLiteral("subscribed"), NSBooleanAttributeType)
      .attribute(QStringLiteral("autoDownload"), NSBooleanAttributeType)
      .attribute(QStringLiteral("isExplicit"), NSBooleanAttributeType)
      .attribute(QStringLiteral("miscFlags"), NSInteger64AttributeType, {.defaultValue = qint64(0)})
      .attribute(QStringLiteral("libraryAddDate"), NSDateAttributeType)
      .attribute(QStringLiteral("lastRemoteUpdateTime"), NSDateAttributeType)
      .attribute(QStringLiteral("lastOpenedTab"), NSInteger32AttributeType)
      .attribute(QStringLiteral("cloudSyncVersion"), NSStringAttributeType)
      .attribute(QStringLiteral("cloudSyncMaxModificationDate"), NSDateAttributeType)
      .attribute(QStringLiteral("cloudSyncAddedToCourseList"), NSBooleanAttributeType)
      .toMany(QStringLiteral("materials"), EDMaterial::entityName,
              {.inverse = QStringLiteral("course"), .deleteRule = NSCascadeDeleteRule});
  b.entity(EDEnhancedCourse::entityName)
      .objectClass<EDEnhancedCourse>()
      .parent(EDBaseCourse::entityName)
      .attribute(QStringLiteral("courseURL"), NSStringAttributeType)
      .attribute(QStringLiteral("versionSynced"), NSStringAttributeType)
      .attribute(QStringLiteral("checksumFailedVersion"), NSStringAttributeType)
      .attribute(QStringLiteral("shelfSynced"), NSBooleanAttributeType)
      .attribute(QStringLiteral("publishState"), NSInteger16AttributeType)
      .attribute(QStringLiteral("outlineNumberFormat"), NSInteger16AttributeType)
      .attribute(QStringLiteral("inSession"), NSBooleanAttributeType)
      .attribute(QStringLiteral("startDate"), NSDateAttributeType)
      .attribute(QStringLiteral("endDate"), NSDateAttributeType)
      .attribute(QStringLiteral("createDate"), NSDateAttributeType)
      .attribute(QStringLiteral("modifyDate"), NSDateAttributeType)
      .attribute(QStringLiteral("duration"), NSInteger32AttributeType)
      .attribute(QStringLiteral("departmentName"), NSStringAttributeType)
      .attribute(QStringLiteral("contributorNames"), NSStringAttributeType)
      .attribute(QStringLiteral("enrollmentCode"), NSStringAttributeType)
      .attribute(QStringLiteral("allowsDiscussion"), NSBooleanAttributeType)
      .attribute(QStringLiteral("discussionStatusRefreshURL"), NSStringAttributeType)
      .attribute(QStringLiteral("lastDiscussionSyncTime"), NSDateAttributeType)
      .attribute(QStringLiteral("numUnreadPosts"), NSInteger64AttributeType)
      .attribute(QStringLiteral("reportingParameters"), NSStringAttributeType)
      .attribute(QStringLiteral("socialURL"), NSStringAttributeType)
      .attribute(QStringLiteral("addAssignmentsToCalendar"), NSBooleanAttributeType)
      .toMany(QStringLiteral("posts"), EDPost::entityName,
              {.inverse = QStringLiteral("course"), .deleteRule = NSCascadeDeleteRule})
      .toMany(QStringLiteral("topics"), EDTopic::entityName,
              {.inverse = QStringLiteral("course"), .deleteRule = NSCascadeDeleteRule})
      .toMany(QStringLiteral("infoPages"), EDWebPage::entityName,
              {.inverse = QStringLiteral("course"), .deleteRule = NSCascadeDeleteRule})
      .toMany(QStringLiteral("discussions"), EDDiscussion::entityName,
              {.inverse = QStringLiteral("course"), .deleteRule = NSCascadeDeleteRule})
      .toMany(QStringLiteral("instructors"), EDInstructor::entityName, {.inverse = QStringLiteral("courses")})
      .toOne(QStringLiteral("student"), EDStudent::entityName, {.inverse = QStringLiteral("courses")});
  b.entity(EDLegacyCourse::entityName)
      .objectClass<EDLegacyCourse>()
      .parent(EDBaseCourse::entityName)
      .attribute(QStringLiteral("albumArtist"), NSStringAttributeType)
      .attribute(QStringLiteral("albumID"), NSUnsignedInteger64AttributeType)
      .attribute(QStringLiteral("feedURLID"), NSStringAttributeType);
  b.entity(EDWebPage::entityName)
      .objectClass<EDWebPage>()
      .attribute(QStringLiteral("pageID"), NSStringAttributeType,
                 {.optional = true, .defaultValue = {}, .indexed = true})
      .attribute(QStringLiteral("pageType"), NSStringAttributeType)
      .attribute(QStringLiteral("title"), NSStringAttributeType)
      .attribute(QStringLiteral("body"), NSStringAttributeType)
      .attribute(QStringLiteral("plainTextBody"), NSStringAttributeType)
      .attribute(QStringLiteral("order"), NSInteger32AttributeType)
      .attribute(QStringLiteral("dateCreated"), NSDateAttributeType)
      .toOne(QStringLiteral("course"), EDEnhancedCourse::entityName, {.inverse = QStringLiteral("infoPages")});
  b.entity(EDMaterial::entityName)
      .objectClass<EDMaterial>()
      .abstract()
      .attribute(QStringLiteral("materialID"), NSStringAttributeType,
                 {.optional = true, .defaultValue = {}, .indexed = true})
      .attribute(QStringLiteral("title"), NSStringAttributeType)
      .attribute(QStringLiteral("materialType"), NSStringAttributeType)
      .attribute(QStringLiteral("uti"), NSStringAttributeType)
      .attribute(QStringLiteral("mimeType"), NSStringAttributeType)
      .attribute(QStringLiteral("origin"), NSStringAttributeType)
      .attribute(QStringLiteral("attribution"), NSStringAttributeType)
      .attribute(QStringLiteral("category"), NSStringAttributeType)
      .attribute(QStringLiteral("materialDescription"), NSStringAttributeType)
      .attribute(QStringLiteral("rank"), NSInteger32AttributeType)
      .attribute(QStringLiteral("dateAdded"), NSDateAttributeType)
      .attribute(QStringLiteral("dateCreated"), NSDateAttributeType)
      .attribute(QStringLiteral("downloadState"), NSInteger16AttributeType, {.defaultValue = 0})
      .attribute(QStringLiteral("downloadID"), NSInteger64AttributeType)
      .attribute(QStringLiteral("downloadURL"), NSStringAttributeType)
      .attribute(QStringLiteral("streamURL"), NSStringAttributeType)
      .attribute(QStringLiteral("storeURL"), NSStringAttributeType)
      .attribute(QStringLiteral("tarvidID"), NSUnsignedInteger64AttributeType)
      .attribute(QStringLiteral("assetID"), NSStringAttributeType,
                 {.optional = true, .defaultValue = {}, .indexed = true})
      .attribute(QStringLiteral("assetLocalURL"), NSStringAttributeType)
      .attribute(QStringLiteral("corvanePersistentID"), NSUnsignedInteger64AttributeType)
      .attribute(QStringLiteral("targetFilename"), NSStringAttributeType)
      .attribute(QStringLiteral("fileSize"), NSUnsignedInteger64AttributeType)
      .attribute(QStringLiteral("version"), NSStringAttributeType)
      .attribute(QStringLiteral("isExplicit"), NSBooleanAttributeType)
      .attribute(QStringLiteral("isCaptioned"), NSBooleanAttributeType)
      .attribute(QStringLiteral("isInLegacyCourse"), NSBooleanAttributeType)
      .attribute(QStringLiteral("feedItemGUID"), NSStringAttributeType)
      .attribute(QStringLiteral("podcastID"), NSUnsignedInteger64AttributeType)
      .attribute(QStringLiteral("podcastName"), NSStringAttributeType)
      .attribute(QStringLiteral("podcastFeedURL"), NSStringAttributeType)
      .attribute(QStringLiteral("podcastFeedURLID"), NSStringAttributeType)
      .attribute(QStringLiteral("podcastIsLumora"), NSBooleanAttributeType)
      .attribute(QStringLiteral("reportingParameters"), NSStringAttributeType)
      .attribute(QStringLiteral("viewed"), NSInteger16AttributeType, {.defaultValue = 0})
      .attribute(QStringLiteral("thumbnail"), NSBinaryDataAttributeType)
      .attribute(QStringLiteral("thumbnailURL"), NSStringAttributeType)
      .attribute(QStringLiteral("thumbnailSource"), NSStringAttributeType)
      .attribute(QStringLiteral("miscFlags"), NSInteger64AttributeType, {.defaultValue = qint64(0)})
      .attribute(QStringLiteral("cloudSyncModificationDate"), NSDateAttributeType)
      .attribute(QStringLiteral("cloudSyncDirty"), NSBooleanAttributeType)
      .attribute(QStringLiteral("cloudSyncVersion"), NSStringAttributeType)
      .attribute(QStringLiteral("cloudSyncAnnotationsVersion"), NSStringAttributeType)
      .attribute(QStringLiteral("cloudSyncAnnotationsMaxModificationDate"), NSDateAttributeType)
      .attribute(QStringLiteral("mergeStamp"), NSInteger64AttributeType)
      .toOne(QStringLiteral("course"), EDBaseCourse::entityName, {.inverse = QStringLiteral("materials")})
      .toMany(QStringLiteral("assignments"), EDAssignment::entityName, {.inverse = QStringLiteral("material")});
  b.entity(EDMaterialAV::entityName)
      .objectClass<EDMaterialAV>()
      .parent(EDMaterial::entityName)
      .attribute(QStringLiteral("duration"), NSDoubleAttributeType)
      .attribute(QStringLiteral("bookmarkTime"), NSDoubleAttributeType);
  b.entity(EDMaterialBook::entityName)
      .objectClass<EDMaterialBook>()
      .parent(EDMaterial::entityName)
      .attribute(QStringLiteral("epubID"), NSStringAttributeType)
      .attribute(QStringLiteral("isZelvarPub"), NSBooleanAttributeType)
      .attribute(QStringLiteral("isSample"), NSBooleanAttributeType);
  b.entity(EDMaterialDocument::entityName)
      .objectClass<EDMaterialDocument>()
      .parent(EDMaterial::entityName)
      .attribute(QStringLiteral("numPages"), NSInteger32AttributeType);
  b.entity(EDMaterialApp::entityName)
      .objectClass<EDMaterialApp>()
      .parent(EDMaterial::entityName)
      .attribute(QStringLiteral("bundleID"), NSStringAttributeType);
  b.entity(EDMaterialImage::entityName).objectClass<EDMaterialImage>().parent(EDMaterial::entityName);
  b.entity(EDMaterialLink::entityName)
      .objectClass<EDMaterialLink>()
      .parent(EDMaterial::entityName)
      .attribute(QStringLiteral("linkURL"), NSStringAttributeType);
  b.entity(EDPost::entityName)
      .objectClass<EDPost>()
      .attribute(QStringLiteral("postID"), NSStringAttributeType,
                 {.optional = true, .defaultValue = {}, .indexed = true})
      .attribute(QStringLiteral("title"), NSStringAttributeType)
      .attribute(QStringLiteral("message"), NSStringAttributeType)
      .attribute(QStringLiteral("plainTextMessage"), NSStringAttributeType)
      .attribute(QStringLiteral("publishTime"), NSDateAttributeType,
                 {.optional = true, .defaultValue = {}, .indexed = true})
      .attribute(QStringLiteral("weekIdentifier"), NSStringAttributeType,
                 {.optional = true, .defaultValue = {}, .indexed = true})
      .attribute(QStringLiteral("monthIdentifier"), NSStringAttributeType)
      .attribute(QStringLiteral("rankForTopic"), NSInteger32AttributeType)
      .attribute(QStringLiteral("read"), NSBooleanAttributeType,
                 {.optional = true, .defaultValue = {}, .indexed = true})
      .attribute(QStringLiteral("followed"), NSBooleanAttributeType)
      .attribute(QStringLiteral("cloudSyncModificationDate"), NSDateAttributeType)
      .attribute(QStringLiteral("cloudSyncDirty"), NSBooleanAttributeType)
      .attribute(QStringLiteral("cloudSyncVersion"), NSStringAttributeType)
      .attribute(QStringLiteral("mergeStamp"), NSInteger64AttributeType)
      .toOne(QStringLiteral("course"), EDEnhancedCourse::entityName, {.inverse = QStringLiteral("posts")})
      .toOne(QStringLiteral("topic"), EDTopic::entityName, {.inverse = QStringLiteral("posts")})
      .toOne(QStringLiteral("rootTopic"), EDTopic::entityName, {.inverse = QStringLiteral("umbrellaPosts")})
      .toOne(QStringLiteral("author"), EDInstructor::entityName, {.inverse = QStringLiteral("posts")})
      .toMany(QStringLiteral("assignments"), EDAssignment::entityName,
              {.inverse = QStringLiteral("post"), .deleteRule = NSCascadeDeleteRule})
      .toMany(QStringLiteral("discussions"), EDDiscussion::entityName,
              {.inverse = QStringLiteral("post"), .deleteRule = NSCascadeDeleteRule});
  b.entity(EDAssignment::entityName)
      .objectClass<EDAssignment>()
      .attribute(QStringLiteral("assignmentID"), NSStringAttributeType,
                 {.optional = true, .defaultValue = {}, .indexed = true})
      .attribute(QStringLiteral("message"), NSStringAttributeType)
      .attribute(QStringLiteral("order"), NSInteger32AttributeType)
      .attribute(QStringLiteral("dueTime"), NSDateAttributeType)
      .attribute(QStringLiteral("startMark"), NSStringAttributeType)
      .attribute(QStringLiteral("endMark"), NSStringAttributeType)
      .attribute(QStringLiteral("completed"), NSBooleanAttributeType)
      .attribute(QStringLiteral("weekIdentifier"), NSStringAttributeType)
      .attribute(QStringLiteral("calendarEventID"), NSStringAttributeType)
      .attribute(QStringLiteral("cloudSyncModificationDate"), NSDateAttributeType)
      .attribute(QStringLiteral("cloudSyncDirty"), NSBooleanAttributeType)
      .attribute(QStringLiteral("cloudSyncVersion"), NSStringAttributeType)
      .attribute(QStringLiteral("mergeStamp"), NSInteger64AttributeType)
      .toOne(QStringLiteral("post"), EDPost::entityName, {.inverse = QStringLiteral("assignments")})
      .toOne(QStringLiteral("material"), EDMaterial::entityName, {.inverse = QStringLiteral("assignments")});
  b.entity(EDTopic::entityName)
      .objectClass<EDTopic>()
      .attribute(QStringLiteral("topicID"), NSStringAttributeType,
                 {.optional = true, .defaultValue = {}, .indexed = true})
      .attribute(QStringLiteral("name"), NSStringAttributeType)
      .attribute(QStringLiteral("rank"), NSInteger32AttributeType)
      .attribute(QStringLiteral("indentLevel"), NSInteger16AttributeType)
      .attribute(QStringLiteral("mergeStamp"), NSInteger64AttributeType)
      .toOne(QStringLiteral("course"), EDEnhancedCourse::entityName, {.inverse = QStringLiteral("topics")})
      .toOne(QStringLiteral("parentTopic"), EDTopic::entityName, {.inverse = QStringLiteral("childrenTopics")})
      .toMany(QStringLiteral("childrenTopics"), EDTopic::entityName, {.inverse = QStringLiteral("parentTopic")})
      .toOne(QStringLiteral("rootTopic"), EDTopic::entityName, {.inverse = QStringLiteral("descendentTopics")})
      .toMany(QStringLiteral("descendentTopics"), EDTopic::entityName, {.inverse = QStringLiteral("rootTopic")})
      .toMany(QStringLiteral("posts"), EDPost::entityName, {.inverse = QStringLiteral("topic")})
      .toMany(QStringLiteral("umbrellaPosts"), EDPost::entityName, {.inverse = QStringLiteral("rootTopic")});
  b.entity(EDDiscussion::entityName)
      .objectClass<EDDiscussion>()
      .attribute(QStringLiteral("discussionID"), NSStringAttributeType,
                 {.optional = true, .defaultValue = {}, .indexed = true})
      .attribute(QStringLiteral("title"), NSStringAttributeType)
      .attribute(QStringLiteral("body"), NSStringAttributeType)
      .attribute(QStringLiteral("createDate"), NSDateAttributeType)
      .attribute(QStringLiteral("createDateString"), NSStringAttributeType)
      .attribute(QStringLiteral("latestItemCreateTime"), NSDateAttributeType)
      .attribute(QStringLiteral("latestItemCreateTimeString"), NSStringAttributeType)
      .attribute(QStringLiteral("latestViewedItemCreateTime"), NSDateAttributeType)
      .attribute(QStringLiteral("latestViewedItemCreateTimeString"), NSStringAttributeType)
      .attribute(QStringLiteral("latestViewedItemCreateTimeRequiresSync"), NSBooleanAttributeType)
      .attribute(QStringLiteral("totalRepliesCount"), NSInteger64AttributeType)
      .attribute(QStringLiteral("readRepliesCount"), NSInteger64AttributeType)
      .attribute(QStringLiteral("read"), NSBooleanAttributeType)
      .attribute(QStringLiteral("followed"), NSBooleanAttributeType)
      .attribute(QStringLiteral("hidden"), NSBooleanAttributeType)
      .attribute(QStringLiteral("anonymous"), NSBooleanAttributeType)
      .attribute(QStringLiteral("redacted"), NSBooleanAttributeType)
      .attribute(QStringLiteral("weekIdentifier"), NSStringAttributeType)
      .toOne(QStringLiteral("course"), EDEnhancedCourse::entityName, {.inverse = QStringLiteral("discussions")})
      .toOne(QStringLiteral("post"), EDPost::entityName, {.inverse = QStringLiteral("discussions")})
      .toMany(QStringLiteral("replies"), EDDiscussionReply::entityName,
              {.inverse = QStringLiteral("discussion"), .deleteRule = NSCascadeDeleteRule})
      .toOne(QStringLiteral("studentAuthor"), EDStudent::entityName, {.inverse = QStringLiteral("authoredDiscussions")})
      .toOne(QStringLiteral("instructorAuthor"), EDInstructor::entityName,
             {.inverse = QStringLiteral("authoredDiscussions")});
  b.entity(EDDiscussionReply::entityName)
      .objectClass<EDDiscussionReply>()
      .attribute(QStringLiteral("replyID"), NSStringAttributeType,
                 {.optional = true, .defaultValue = {}, .indexed = true})
      .attribute(QStringLiteral("body"), NSStringAttributeType)
      .attribute(QStringLiteral("createDate"), NSDateAttributeType)
      .attribute(QStringLiteral("createDateString"), NSStringAttributeType)
      .attribute(QStringLiteral("hidden"), NSBooleanAttributeType)
      .attribute(QStringLiteral("anonymous"), NSBooleanAttributeType)
      .attribute(QStringLiteral("redacted"), NSBooleanAttributeType)
      .toOne(QStringLiteral("discussion"), EDDiscussion::entityName, {.inverse = QStringLiteral("replies")})
      .toOne(QStringLiteral("studentAuthor"), EDStudent::entityName, {.inverse = QStringLiteral("authoredReplies")})
      .toOne(QStringLiteral("instructorAuthor"), EDInstructor::entityName,
             {.inverse = QStringLiteral("authoredReplies")});
  b.entity(EDInstructor::entityName)
      .objectClass<EDInstructor>()
      .attribute(QStringLiteral("instructorID"), NSStringAttributeType,
                 {.optional = true, .defaultValue = {}, .indexed = true})
      .attribute(QStringLiteral("personID"), NSStringAttributeType)
      .attribute(QStringLiteral("firstName"), NSStringAttributeType)
      .attribute(QStringLiteral("lastName"), NSStringAttributeType)
      .attribute(QStringLiteral("displayName"), NSStringAttributeType)
      .attribute(QStringLiteral("honorific"), NSStringAttributeType)
      .attribute(QStringLiteral("title"), NSStringAttributeType)
      .attribute(QStringLiteral("role"), NSStringAttributeType)
      .attribute(QStringLiteral("email"), NSStringAttributeType)
      .attribute(QStringLiteral("pictureURL"), NSStringAttributeType)
      .attribute(QStringLiteral("pictureData"), NSBinaryDataAttributeType)
      .attribute(QStringLiteral("discussionFirstName"), NSStringAttributeType)
      .attribute(QStringLiteral("discussionLastName"), NSStringAttributeType)
      .attribute(QStringLiteral("discussionAvatarURL"), NSStringAttributeType)
      .attribute(QStringLiteral("discussionAvatarImage"), NSBinaryDataAttributeType)
      .toMany(QStringLiteral("courses"), EDEnhancedCourse::entityName, {.inverse = QStringLiteral("instructors")})
      .toMany(QStringLiteral("posts"), EDPost::entityName, {.inverse = QStringLiteral("author")})
      .toMany(QStringLiteral("authoredDiscussions"), EDDiscussion::entityName,
              {.inverse = QStringLiteral("instructorAuthor")})
      .toMany(QStringLiteral("authoredReplies"), EDDiscussionReply::entityName,
              {.inverse = QStringLiteral("instructorAuthor")});
  b.entity(EDStudent::entityName)
      .objectClass<EDStudent>()
      .attribute(QStringLiteral("dsid"), NSStringAttributeType)
      .attribute(QStringLiteral("personID"), NSStringAttributeType)
      .attribute(QStringLiteral("zelvarID"), NSStringAttributeType)
      .attribute(QStringLiteral("email"), NSStringAttributeType)
      .attribute(QStringLiteral("firstName"), NSStringAttributeType)
      .attribute(QStringLiteral("lastName"), NSStringAttributeType)
      .attribute(QStringLiteral("salutation"), NSStringAttributeType)
      .attribute(QStringLiteral("avatarURL"), NSStringAttributeType)
      .attribute(QStringLiteral("avatarImage"), NSBinaryDataAttributeType)
      .attribute(QStringLiteral("discussionFirstName"), NSStringAttributeType)
      .attribute(QStringLiteral("discussionLastName"), NSStringAttributeType)
      .attribute(QStringLiteral("discussionAvatarURL"), NSStringAttributeType)
      .attribute(QStringLiteral("discussionAvatarImage"), NSBinaryDataAttributeType)
      .toMany(QStringLiteral("courses"), EDEnhancedCourse::entityName, {.inverse = QStringLiteral("student")})
      .toMany(QStringLiteral("authoredDiscussions"), EDDiscussion::entityName,
              {.inverse = QStringLiteral("studentAuthor")})
      .toMany(QStringLiteral("authoredReplies"), EDDiscussionReply::entityName,
              {.inverse = QStringLiteral("studentAuthor")});
}

} // namespace

NSManagedObjectModelPtr EDCourseStoreModel() {
  static const NSManagedObjectModelPtr model = [] {
    NSManagedObjectModelBuilder builder;
    declareEntities(builder);
    builder.versionIdentifier(kEDCourseStoreModelVersion);
    return builder.build();
  }();
  return model;
}
