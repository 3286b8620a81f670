#include "Sync/EDEnhancedCourseMerge+Writes.h"
#include "Sync/EDEnhancedCourseSync+Merge.h"

#include "Categories/NSData+QVAdditions.h"
#include "Categories/NSURL+QVAdditions.h"
#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Notebook/EDCalendarUtil.h"
#include "Foundation/dispatch.h"
#include "Model/EDAssignment.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDInstructor.h"
#include "Model/EDPost.h"
#include "Model/EDTopic.h"
#include "Model/EDWebPage.h"
#include "Sync/EDCoursePayload.h"
#include "Sync/EDFetchRows.h"
#include "Sync/EDSyncOperation.h"
#include "Text/NSString+QVAdditions.h"
#include "UIKit/UIAlertView.h"

using namespace EDEnhancedCourseMergeWrites;
using P = EDCoursePayload;

namespace {

// Shown on the main queue: the merge runs on the sync's thread.
void showAlert(const QString &title, const QString &message, const QString &button) {
  dispatch_async(dispatch_get_main_queue(), [title, message, button] {
    auto alert = std::make_shared<UIAlertView>(title, message, std::weak_ptr<UIAlertViewDelegate>(), button);
    alert->show();
  });
}

} // namespace

EDEnhancedCourseMergeServices EDEnhancedCourseMergeServices::standardServices() {
  EDEnhancedCourseMergeServices services;
  // Pictures load like every blocking fetch of the sync threads (bounded on the one clock).
  services.fetchData = [](const NSURL &url) {
    return EDSyncOperation::synchronousDataWithURL(url).value_or(QByteArray());
  };
  services.presentAlert = showAlert;
  // The device calendar through the shared event store, committing each change.
  services.shouldAddAssignmentsToCalendar = [](const std::shared_ptr<EDEnhancedCourse> &course) {
    return EDCalendarUtil::shouldAddAssignmentsToCalendarForCourse(course, false);
  };
  services.updateCalendarForAssignment = [](const std::shared_ptr<EDAssignment> &assignment) {
    EDCalendarUtil::updateCalendarForAssignment(assignment);
  };
  services.removeAssignmentFromCalendar = [](const std::shared_ptr<EDAssignment> &assignment) {
    EDCalendarUtil::removeAssignmentFromCalendar(assignment);
  };
  EDCourseCoverCache::serveSyncCovers(services.hasCachedCovers, services.storeCover, false);
  return services;
}

EDEnhancedCourseMerge::EDEnhancedCourseMerge(NSManagedObjectContextPtr moc, std::shared_ptr<EDEnhancedCourse> course,
                                             EDEnhancedCourseMergeServices services)
    : m_moc(std::move(moc)), m_course(std::move(course)), m_services(std::move(services)),
      m_index(std::make_unique<EDEnhancedCourseMergeIndex>()) {}

EDEnhancedCourseMerge::~EDEnhancedCourseMerge() = default;

EDEnhancedCourseMergeResult EDEnhancedCourseMerge::finish(bool accepted, NSErrorPtr error, bool refresh) const {
  EDEnhancedCourseMergeResult result;
  result.accepted = accepted;
  result.error = std::move(error);
  result.changed = accepted && m_moc->hasChanges();
  result.refreshRequested = accepted && refresh;
  return result;
}

// ---- The difference

EDEnhancedCourseMergeResult EDEnhancedCourseMerge::syncParsedDiffData(const QVariantMap &payload) {
  if (isCancelled()) return finish(false, mergeError(EDEnhancedCourseMergeCancelled, QStringLiteral("cancelled")));
  if (!m_course->isEnrolled())
    return finish(false, mergeError(EDEnhancedCourseMergeNotEnrolled, QStringLiteral("the course is not enrolled")));
  const QVariantMap record = P::object(payload, QStringLiteral("course"));
  if (!record.isEmpty()) {
    NSErrorPtr error;
    if (!syncParsedCourseDataToCourse(record, &error)) return finish(false, error);
  }

  if (P::value(payload, QStringLiteral("deleted")).isValid()) {
    const QVariantMap deleted = P::object(payload, QStringLiteral("deleted"));
    const QStringList topics = P::stringList(deleted, QStringLiteral("topics"));
    deleteEntitiesNamed(EDTopic::entityName, QStringLiteral("topicID"), topics);
    if (!topics.isEmpty()) {
      m_moc->processPendingChanges();
      constructTopicsTreeForCourse();
    }
    removeInstructorsWithIDs(P::stringList(deleted, QStringLiteral("courseTeachers")));
    deleteEntitiesNamed(EDWebPage::entityName, QStringLiteral("pageID"),
                        P::stringList(deleted, QStringLiteral("pages")));
    deleteEntitiesNamed(EDPost::entityName, QStringLiteral("postID"), P::stringList(deleted, QStringLiteral("posts")));
    removeAssignmentsWithIDs(P::stringList(deleted, QStringLiteral("activities")));
    deleteEntitiesNamed(EDMaterial::entityName, QStringLiteral("materialID"),
                        P::stringList(deleted, QStringLiteral("materials")));
    // Relationships let go of the deleted rows before the modified records look for theirs.
    m_moc->processPendingChanges();
  }
  if (isCancelled()) return finish(false, mergeError(EDEnhancedCourseMergeCancelled, QStringLiteral("cancelled")));

  if (P::value(payload, QStringLiteral("modified")).isValid()) {
    const QVariantMap modified = P::object(payload, QStringLiteral("modified"));
    for (const QVariant &teacher : P::array(modified, QStringLiteral("courseTeachers")))
      syncParsedInstructorDataToCourse(teacher.toMap());
    QVariantList pages;
    if (P::value(modified, QStringLiteral("bodies")).isValid()) {
      if (!(m_course->miscFlags() & EDCourseMiscFlagNativeInfoPageData))
        m_course->setMiscFlags(m_course->miscFlags() | EDCourseMiscFlagNativeInfoPageData);
      pages = P::array(modified, QStringLiteral("bodies"));
    } else {
      pages = P::array(P::object(modified, QStringLiteral("pagesByVersion")), QStringLiteral("V2"));
    }
    for (const QVariant &page : pages)
      syncParsedPageDataToCourse(page.toMap());
    const QVariantList materialRecords = P::array(modified, QStringLiteral("materials"));
    QHash<QString, EDMaterialPtr> materials;
    materials.reserve(materialRecords.size());
    for (const QVariant &material : materialRecords)
      if (auto entry = syncParsedMaterialDataToCourse(material.toMap()); entry && entry->second)
        materials.insert(entry->first, entry->second);
    if (m_wholeCourse && P::value(modified, QStringLiteral("materials")).isValid())
      keepOnlyEntitiesNamed(EDMaterial::entityName, QStringLiteral("materialID"), materialRecords);
    const QVariantList topicRecords = P::array(modified, QStringLiteral("topics"));
    for (const QVariant &topic : topicRecords)
      syncParsedTopicDataToCourse(topic.toMap());
    if (m_wholeCourse && P::value(modified, QStringLiteral("topics")).isValid()) {
      // The announcements topic is the client's own; the server never lists it.
      QVariantList kept = topicRecords;
      kept.append(
          QVariantMap{{QStringLiteral("externalId"), EDPost::announcementTopicIDForCourseID(m_course->courseID())}});
      keepOnlyEntitiesNamed(EDTopic::entityName, QStringLiteral("topicID"), kept);
      m_moc->processPendingChanges();
    }
    constructTopicsTreeForCourse();
    const QVariantList postRecords = P::array(modified, QStringLiteral("posts"));
    QHash<QString, EDPostPtr> posts;
    posts.reserve(postRecords.size());
    for (const QVariant &post : postRecords)
      if (auto entry = syncParsedPostDataToCourse(post.toMap()); entry && entry->second)
        posts.insert(entry->first, entry->second);
    if (m_wholeCourse && P::value(modified, QStringLiteral("posts")).isValid()) {
      keepOnlyEntitiesNamed(EDPost::entityName, QStringLiteral("postID"), postRecords);
      m_moc->processPendingChanges();
    }
    m_course->countUnreadPosts();
    for (const QVariant &activity : P::array(modified, QStringLiteral("activities")))
      syncParsedAssignmentDataToCourse(activity.toMap(), materials, posts);
  }
  if (isCancelled()) return finish(false, mergeError(EDEnhancedCourseMergeCancelled, QStringLiteral("cancelled")));

  if (P::value(payload, QStringLiteral("locationUrl")).isValid())
    applyLocationURL(P::string(payload, QStringLiteral("locationUrl")));
  if (m_currentUserTeachesCourse && m_course->enrollState() == 0) m_course->setEnrollState(2);

  bool refresh = false;
  const QString version = m_course->versionSynced(), failedVersion = m_course->checksumFailedVersion();
  if (failedVersion.isNull() || failedVersion != version) {
    if (validateCourseAgainstServerCounts(P::object(payload, QStringLiteral("counts")))) {
      putText(m_course, QStringLiteral("checksumFailedVersion"), QString());
    } else {
      putText(m_course, QStringLiteral("checksumFailedVersion"), version);
      putText(m_course, QStringLiteral("versionSynced"), QString());
      refresh = true;
    }
  }
  // A difference that changed nothing leaves the course as it was, so that it saves nothing.
  if (m_moc->hasChanges() || !m_course->lastRemoteUpdateTime()) m_course->setLastRemoteUpdateTime(NSDate::date());
  return finish(true, nullptr, refresh);
}

void EDEnhancedCourseMerge::applyLocationURL(const QString &locationURL) {
  const NSURL url = NSURL::URLWithString(locationURL);
  if (url.isNil()) return;
  QString text = locationURL;
  const QString query = url.query();
  if (!query.isNull()) {
    QVariantMap parameters = QV::dictionaryByDecomposingQueryStringWithURLDecode(query, true);
    parameters.remove(QStringLiteral("v"));
    const NSURL base = NSURL::URLWithString(url.scheme() + QStringLiteral("://") + url.host() + url.path());
    text = (parameters.isEmpty() ? base : QV::URLByAppendingQueryString(base, parameters)).absoluteString();
  }
  if (!P::isBlank(text)) putText(m_course, QStringLiteral("courseURL"), text);
}

bool EDEnhancedCourseMerge::validateCourseAgainstServerCounts(const QVariantMap &counts) const {
  auto matches = [&](const QString &name, const QString &entity) {
    auto expected = P::integer(counts, name);
    if (!expected) return true;
    auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
    request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("course == %@"), m_course));
    NSErrorPtr error;
    NSUInteger count = m_moc->countForFetchRequest(request, &error);
    QV::logRecursively(error);
    if (count == NSNotFound) count = 0;
    return qint64(count) == *expected;
  };
  return matches(QStringLiteral("materials"), EDMaterial::entityName) &&
         matches(QStringLiteral("posts"), EDPost::entityName);
}

void EDEnhancedCourseMerge::deleteEntitiesNamed(const QString &entityName, const QString &idName,
                                                const QStringList &ids) {
  if (ids.isEmpty() || entityName.isEmpty()) return;
  // Only this course's rows: another course may use the same identifiers.
  for (auto &row : fetchRows<NSManagedObject>(
           m_moc, entityName,
           NSPredicate::predicateWithFormat(QStringLiteral("%K IN %@ AND course == %@"), idName, ids, m_course))) {
    forgetIndexed(row);
    m_moc->deleteObject(row);
  }
}

void EDEnhancedCourseMerge::keepOnlyEntitiesNamed(const QString &entityName, const QString &idName,
                                                  const QVariantList &records) {
  // Every listed identifier counts, also of a record its merge skipped: the server still has it.
  QStringList ids;
  ids.reserve(records.size());
  for (const QVariant &record : records) {
    const QString id = P::string(record.toMap(), QStringLiteral("externalId"));
    if (!id.isEmpty()) ids.append(id);
  }
  for (auto &row :
       fetchRows<NSManagedObject>(m_moc, entityName,
                                  NSPredicate::predicateWithFormat(QStringLiteral("course == %@ AND NOT (%K IN %@)"),
                                                                   m_course, idName, ids))) {
    forgetIndexed(row);
    m_moc->deleteObject(row);
  }
}

void EDEnhancedCourseMerge::removeAssignmentsWithIDs(const QStringList &ids) {
  if (ids.isEmpty()) return;
  for (auto &assignment :
       fetchRows<EDAssignment>(m_moc, EDAssignment::entityName,
                               NSPredicate::predicateWithFormat(
                                   QStringLiteral("assignmentID IN %@ AND post.course == %@"), ids, m_course))) {
    if (m_services.removeAssignmentFromCalendar) m_services.removeAssignmentFromCalendar(assignment);
    forgetIndexed(assignment);
    m_moc->deleteObject(assignment);
  }
}

void EDEnhancedCourseMerge::removeInstructorsWithIDs(const QStringList &ids) {
  if (ids.isEmpty()) return;
  for (auto &instructor :
       fetchRows<EDInstructor>(m_moc, EDInstructor::entityName,
                               NSPredicate::predicateWithFormat(QStringLiteral("instructorID IN %@"), ids)))
    m_course->removeObjectForKey(instructor, QStringLiteral("instructors"));
}

// ---- The indexes of the course's rows

void EDEnhancedCourseMerge::forgetIndexed(const NSManagedObjectPtr &row) {
  forgetStamp(row);
  if (auto material = std::dynamic_pointer_cast<EDMaterial>(row))
    m_index->materials.remove(material->materialID());
  else if (auto post = std::dynamic_pointer_cast<EDPost>(row)) {
    m_index->posts.remove(post->postID());
    // Its assignments go with it.
    for (auto &assignment : post->assignments())
      m_index->assignments.remove({post->serial(), assignment->assignmentID()});
  } else if (auto topic = std::dynamic_pointer_cast<EDTopic>(row))
    m_index->topics.remove(topic->topicID());
  else if (auto assignment = std::dynamic_pointer_cast<EDAssignment>(row)) {
    if (auto post = assignment->post()) m_index->assignments.remove({post->serial(), assignment->assignmentID()});
  }
}

namespace {

// The course's rows of an entity by their identifier (the first of each), read once.
template <class T, class Identifier>
std::shared_ptr<T> lookUp(QHash<QString, std::shared_ptr<T>> &table, bool &loaded, const NSManagedObjectContextPtr &moc,
                          const EDEnhancedCoursePtr &course, Identifier identifier, const QString &id) {
  if (!loaded) {
    loaded = true;
    const auto rows =
        fetchRows<T>(moc, T::entityName, NSPredicate::predicateWithFormat(QStringLiteral("course == %@"), course));
    table.reserve(rows.size());
    for (auto &row : rows) {
      const QString rowID = identifier(*row);
      if (!table.contains(rowID)) table.insert(rowID, row); // the first row of an identifier stays
    }
  }
  return table.value(id);
}

} // namespace

std::shared_ptr<EDMaterial> EDEnhancedCourseMerge::findMaterialByID(const QString &materialID) {
  return lookUp(
      m_index->materials, m_index->materialsLoaded, m_moc, m_course,
      [](const EDMaterial &row) { return row.materialID(); }, materialID);
}

std::shared_ptr<EDPost> EDEnhancedCourseMerge::findPostByID(const QString &postID) {
  return lookUp(
      m_index->posts, m_index->postsLoaded, m_moc, m_course, [](const EDPost &row) { return row.postID(); }, postID);
}

std::shared_ptr<EDTopic> EDEnhancedCourseMerge::findTopicByID(const QString &topicID) {
  return lookUp(
      m_index->topics, m_index->topicsLoaded, m_moc, m_course, [](const EDTopic &row) { return row.topicID(); },
      topicID);
}

std::shared_ptr<EDAssignment> EDEnhancedCourseMerge::findAssignmentByID(const QString &assignmentID,
                                                                        const std::shared_ptr<EDPost> &post) {
  if (!m_index->assignmentsLoaded) {
    m_index->assignmentsLoaded = true;
    for (auto &row :
         fetchRows<EDAssignment>(m_moc, EDAssignment::entityName,
                                 NSPredicate::predicateWithFormat(QStringLiteral("post.course == %@"), m_course)))
      if (auto owner = row->post()) m_index->assignments.insert({owner->serial(), row->assignmentID()}, row);
  }
  return m_index->assignments.value({post->serial(), assignmentID});
}
