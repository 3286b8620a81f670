#include "Sync/EDEnhancedCourseMerge+Writes.h"
#include "Sync/EDEnhancedCourseSync+Merge.h"

#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSCalendar.h"
#include "Foundation/NSDateComponents.h"
#include "Model/EDAssignment.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"
#include "Sync/EDCoursePayload.h"

using namespace EDEnhancedCourseMergeWrites;
using P = EDCoursePayload;

namespace {

// A mark as stored: texts as given, numbers as their shortest decimal text.
QString markText(const QVariant &mark) { return mark.isValid() ? mark.toString() : QString(); }

} // namespace

void EDEnhancedCourseMerge::syncParsedAssignmentDataToCourse(const QVariantMap &record,
                                                             const QHash<QString, EDMaterialPtr> &materials,
                                                             const QHash<QString, EDPostPtr> &posts) {
  if (isCancelled()) return;
  const QString assignmentID = P::string(record, QStringLiteral("externalId")),
                postID = P::string(record, QStringLiteral("post"));
  QString message = P::trimmedString(record, QStringLiteral("message"));
  if (P::isBlank(message)) message = QStringLiteral("");
  if (P::isBlank(assignmentID) || P::isBlank(postID)) return;
  const QStringList materialIDs = P::stringList(record, QStringLiteral("materials"));
  // Its calendar event is brought up to date on every merge, so then it is never passed over.
  const bool toCalendar = m_services.shouldAddAssignmentsToCalendar && m_services.updateCalendarForAssignment &&
                          m_services.shouldAddAssignmentsToCalendar(m_course);
  // Whether the course is in session decides its due time; its post and material are links the
  // merge sets, which a record passed over must find as they are.
  const qint64 stamp = recordStamp(u"assignment", record, m_course->inSession() ? 1 : 0);
  if (const auto *storedOwner = storedPost(postID); stamp != 0 && !toCalendar && storedOwner && storedOwner->row > 0) {
    if (const auto *stored = storedAssignment(storedOwner->row, assignmentID); stored && stored->stamp == stamp) {
      const auto *storedMaterialRow = materialIDs.isEmpty() ? nullptr : storedMaterial(materialIDs.front());
      if (materialIDs.isEmpty()
              ? stored->link == 0
              : storedMaterialRow && storedMaterialRow->row > 0 && storedMaterialRow->row == stored->link) {
        ++m_passedOverRecords;
        return;
      }
    }
  }
  auto post = posts.value(postID);
  if (!post) post = findPostByID(postID);
  if (!post) return;
  EDMaterialPtr material;
  if (!materialIDs.isEmpty() && !isCancelled()) {
    material = materials.value(materialIDs.front());
    if (!material) material = findMaterialByID(materialIDs.front());
  }
  const quint16 order = quint16(P::integer(record, QStringLiteral("rank")).value_or(0));
  std::optional<NSDate> due;
  if (m_course->inSession()) due = P::date(record, QStringLiteral("dueDate"));
  if (isCancelled()) return;

  auto assignment = findAssignmentByID(assignmentID, post);
  if (!assignment) {
    assignment = NSEntityDescription::insertNewObjectForEntityForName<EDAssignment>(EDAssignment::entityName, m_moc);
    assignment->setAssignmentID(assignmentID);
    assignment->setPost(post);
    m_index->assignments.insert({post->serial(), assignmentID}, assignment);
  }
  if (assignment->material() != material) assignment->setMaterial(material);
  putText(assignment, QStringLiteral("message"), message);
  putInteger(assignment, QStringLiteral("order"), order);
  putText(assignment, QStringLiteral("startMark"), markText(P::value(record, QStringLiteral("startMarker"))));
  putText(assignment, QStringLiteral("endMark"), markText(P::value(record, QStringLiteral("endMarker"))));
  // The due time is written once, after the test of its year: one before 2000 means none.
  const std::optional<NSDate> dueTime = due ? due : assignment->dueTime();
  const NSInteger year =
      dueTime
          ? NSCalendar::currentCalendar()->components(NSCalendarUnitYear | NSCalendarUnitWeekOfYear, *dueTime)->year()
          : 0;
  if (year >= 2000) {
    putDate(assignment, QStringLiteral("dueTime"), dueTime);
    putText(assignment, QStringLiteral("weekIdentifier"), EDPost::weekIdentifierForDate(*dueTime));
  } else {
    putDate(assignment, QStringLiteral("dueTime"), EDAssignment::unspecifiedDueTime());
    putText(assignment, QStringLiteral("weekIdentifier"), QStringLiteral("0"));
  }
  putStamp(assignment, stamp);
  if (const qint64 postRow = storedRowOf(post); postRow > 0) m_index->assignmentStamps.remove({postRow, assignmentID});
  if (toCalendar) m_services.updateCalendarForAssignment(assignment);
}
