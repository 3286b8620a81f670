#pragma once
// The merges of an enhanced-course payload into the sync's private context: the course record
// (a shelf payload is only that), its owner and teachers, and a versioned difference with its
// deletions, pages, materials, topics, posts and assignments. Values are written only when they
// change, so a payload that brings nothing new leaves the context without changes.
//
// One merge object serves one run of the sync, on the sync's thread; managed objects never leave it.

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"
#include "UIKit/UIImage.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EDAssignment;
class EDEnhancedCourse;
class EDInstructor;
class EDMaterial;
class EDPost;
class EDTopic;
struct EDEnhancedCourseMergeIndex;
struct EDEnhancedCourseMergeIndexStored;

inline const QString kEDEnhancedCourseMergeErrorDomain = QStringLiteral("EDEnhancedCourseMerge");

// Why a payload was refused as a whole (nothing of it is to be saved).
enum EDEnhancedCourseMergeError : NSInteger {
  EDEnhancedCourseMergeCancelled = 1,
  // The course record names another course (or none, for a course that has an ID).
  EDEnhancedCourseMergeWrongCourseID = 2,
  // Neither a long nor a short name.
  EDEnhancedCourseMergeNoName = 3,
  // Explicit content that the device's restrictions do not allow (shelf payload only).
  EDEnhancedCourseMergeExplicitRefused = 4,
  // A difference for a course that is not enrolled.
  EDEnhancedCourseMergeNotEnrolled = 5,
  // A new course whose ID cannot name its folders (empty, ".", "..", with "/" or NUL).
  EDEnhancedCourseMergeUnsafeCourseID = 6,
};

// What a merge entry point answers.
struct EDEnhancedCourseMergeResult {
  // NO: the payload is refused; the sync cancels itself so nothing of the run is saved.
  bool accepted = false;
  // Why it was refused (domain kEDEnhancedCourseMergeErrorDomain); nil when accepted.
  NSErrorPtr error;
  // The context holds changes after the merge (with none there is nothing to save).
  bool changed = false;
  // The counts check failed: the course is to be fetched again from scratch
  // (the course library's refreshEnhancedCourseWithID with the course's ID).
  bool refreshRequested = false;
};

// What the merge needs from outside the store. Every member may be left empty: a missing picture
// fetch changes no picture, a missing cover cache skips the cover (both say so once in the log),
// missing calendar members write no events.
struct EDEnhancedCourseMergeServices {
  // A blocking fetch of a picture on the sync's thread; the bytes, empty when it failed.
  std::function<QByteArray(const NSURL &url)> fetchData;
  // The shelf's cover cache: whether it holds both the cover (under the course ID) and the
  // composed shelf cover (the ID plus the cover key suffix).
  std::function<bool(const QString &courseID)> hasCachedCovers;
  // Composes the shelf cover from the picture and stores it with the raw picture.
  std::function<void(const std::shared_ptr<EDEnhancedCourse> &course, const UIImagePtr &cover)> storeCover;
  // The device calendar: whether the course's assignments go there (without asking the user),
  // writing or updating one assignment's event, and removing it.
  std::function<bool(const std::shared_ptr<EDEnhancedCourse> &course)> shouldAddAssignmentsToCalendar;
  std::function<void(const std::shared_ptr<EDAssignment> &assignment)> updateCalendarForAssignment;
  std::function<void(const std::shared_ptr<EDAssignment> &assignment)> removeAssignmentFromCalendar;
  // Shows an alert (title, message, button) on the main queue; for the explicit-content refusal.
  std::function<void(const QString &title, const QString &message, const QString &button)> presentAlert;

  // The defaults: a picture fetch through the URL loading system that gives up after 30 seconds
  // on the one clock, and an alert view with the button as its cancel button.
  static EDEnhancedCourseMergeServices standardServices();
};

class EDEnhancedCourseMerge {
public:
  // The sync's private context and its course row (in that context).
  EDEnhancedCourseMerge(NSManagedObjectContextPtr moc, std::shared_ptr<EDEnhancedCourse> course,
                        EDEnhancedCourseMergeServices services = EDEnhancedCourseMergeServices::standardServices());
  ~EDEnhancedCourseMerge();
  EDEnhancedCourseMerge(const EDEnhancedCourseMerge &) = delete;
  EDEnhancedCourseMerge &operator=(const EDEnhancedCourseMerge &) = delete;

  // The state of the run the merge reads.
  // The operation's cancellation, asked between the steps; without it the merge is never cancelled.
  void setCancellationCheck(std::function<bool()> isCancelled) { m_isCancelled = std::move(isCancelled); }
  // The run asked for the shelf payload only: the version is not taken, explicit content is checked.
  void setSyncedShelfPayloadOnly(bool value) { m_syncedShelfPayloadOnly = value; }
  // The run may show alerts.
  void setShowDialogs(bool value) { m_showDialogs = value; }
  // The difference answers a request without a version: it is the whole course, so each list it
  // carries (materials, topics, posts) replaces the course's rows of that kind.
  void setWholeCourse(bool value) { m_wholeCourse = value; }
  // The signed-in student's person ID (the course library's currentStudentPersonID); empty: none.
  void setCurrentStudentPersonID(const QString &personID) { m_currentStudentPersonID = personID; }

  // Entry points, one per payload type.
  // A shelf payload: its "course" record (none: nothing is merged, and that is no refusal).
  [[nodiscard]] EDEnhancedCourseMergeResult syncParsedShelfData(const QVariantMap &payload);
  // A versioned difference: course record, deletions, modified records, location, counts.
  [[nodiscard]] EDEnhancedCourseMergeResult syncParsedDiffData(const QVariantMap &payload);

  // What the run found, for the steps after the merge.
  // The materials this merge inserted, in payload order.
  const std::vector<std::shared_ptr<EDMaterial>> &newlyAddedMaterials() const { return m_newlyAddedMaterials; }
  // The merge linked a new instructor to the course.
  bool addedCourseInstructor() const { return m_addedCourseInstructor; }
  // The signed-in user is the course's owner.
  bool currentUserTeachesCourse() const { return m_currentUserTeachesCourse; }
  const std::shared_ptr<EDEnhancedCourse> &course() const { return m_course; }
  // Records passed over because the store holds them as they were merged before.
  int passedOverRecords() const { return m_passedOverRecords; }
  const NSManagedObjectContextPtr &moc() const { return m_moc; }

  // The single merges, as the entry points run them (public for the tests and the sync).
  // The course record; NO refuses the payload (with the reason in `error`).
  [[nodiscard]] bool syncParsedCourseDataToCourse(const QVariantMap &record, NSErrorPtr *error = nullptr);
  void syncParsedCourseOwnerDataToCourse(const QVariantMap &owner);
  void syncParsedInstructorDataToCourse(const QVariantMap &teacher);
  void syncParsedPageDataToCourse(const QVariantMap &page);
  // One entry (material ID → row), or none when skipped; the row is null when the record was
  // passed over, the store holding it as it was merged before (so are posts).
  std::optional<std::pair<QString, std::shared_ptr<EDMaterial>>>
  syncParsedMaterialDataToCourse(const QVariantMap &record);
  void syncParsedTopicDataToCourse(const QVariantMap &record);
  void constructTopicsTreeForCourse();
  std::optional<std::pair<QString, std::shared_ptr<EDPost>>> syncParsedPostDataToCourse(const QVariantMap &record);
  void syncParsedAssignmentDataToCourse(const QVariantMap &record,
                                        const QHash<QString, std::shared_ptr<EDMaterial>> &materials,
                                        const QHash<QString, std::shared_ptr<EDPost>> &posts);

  // Deletions of the difference, each limited to this course's rows.
  void deleteEntitiesNamed(const QString &entityName, const QString &idName, const QStringList &ids);
  void removeAssignmentsWithIDs(const QStringList &ids);
  // Deletes the course's rows of the entity whose identifier no record of the list carries.
  void keepOnlyEntitiesNamed(const QString &entityName, const QString &idName, const QVariantList &records);
  void removeInstructorsWithIDs(const QStringList &ids);

  // Lookups in the private context (unsaved changes included), limited to the course.
  std::shared_ptr<EDMaterial> findMaterialByID(const QString &materialID);
  std::shared_ptr<EDPost> findPostByID(const QString &postID);
  std::shared_ptr<EDTopic> findTopicByID(const QString &topicID);
  std::shared_ptr<EDAssignment> findAssignmentByID(const QString &assignmentID, const std::shared_ptr<EDPost> &post);
  // The course's announcements topic, looked up once; nil until it exists.
  std::shared_ptr<EDTopic> announcementsTopic();
  void ensureAnnouncementsTopicExists();

  // The counts check: the course's materials and posts (unsaved changes included) against the
  // server's; a missing count passes.
  [[nodiscard]] bool validateCourseAgainstServerCounts(const QVariantMap &counts) const;

  // Mappings of the course record.
  static std::optional<NSInteger> publishStateFromServerValue(const QString &value);
  static NSInteger outlineNumberFormatFromServerValue(const QString &value);
  static NSUInteger orderFromPageType(const QString &pageType);
  // The month key of a date: year × 1000 + month, in the current calendar.
  static QString monthIdentifierForDate(const NSDate &date);

private:
  bool isCancelled() const { return m_isCancelled && m_isCancelled(); }
  EDEnhancedCourseMergeResult finish(bool accepted, NSErrorPtr error, bool refresh = false) const;
  std::shared_ptr<EDInstructor> instructorForPerson(const QString &personID, const QString &instructorID);
  void replacePlaceholderInstructorWith(const std::shared_ptr<EDInstructor> &instructor);
  void linkInstructor(const std::shared_ptr<EDInstructor> &instructor);
  void syncInstructorPicture(const std::shared_ptr<EDInstructor> &instructor, const QString &urlText,
                             bool requireImageExtension);
  void syncCoverArt(const QString &coverArtURL);
  QByteArray download(const NSURL &url) const;
  void applyLocationURL(const QString &locationURL);
  void forgetIndexed(const NSManagedObjectPtr &row);
  // The stamp of a record of `kind` as merged now (with `extra`, what else its values depend on);
  // zero when it cannot be stamped.
  qint64 recordStamp(QStringView kind, const QVariantMap &record, qint64 extra = 0);
  // What the store holds of the course's row of an identifier (null: none, or not to be trusted).
  const EDEnhancedCourseMergeIndexStored *storedMaterial(const QString &materialID);
  const EDEnhancedCourseMergeIndexStored *storedTopic(const QString &topicID);
  const EDEnhancedCourseMergeIndexStored *storedPost(const QString &postID);
  const EDEnhancedCourseMergeIndexStored *storedAssignment(qint64 postRow, const QString &assignmentID);
  void forgetStamp(const NSManagedObjectPtr &row);

  NSManagedObjectContextPtr m_moc;
  std::shared_ptr<EDEnhancedCourse> m_course;
  EDEnhancedCourseMergeServices m_services;
  std::function<bool()> m_isCancelled;
  bool m_syncedShelfPayloadOnly = false;
  bool m_showDialogs = false;
  bool m_wholeCourse = false;
  QString m_currentStudentPersonID;

  std::vector<std::shared_ptr<EDMaterial>> m_newlyAddedMaterials;
  bool m_addedCourseInstructor = false;
  bool m_currentUserTeachesCourse = false;
  std::shared_ptr<EDTopic> m_announcementsTopic;
  bool m_announcementsTopicLookedUp = false;
  std::unique_ptr<EDEnhancedCourseMergeIndex> m_index;
  int m_passedOverRecords = 0;
};
