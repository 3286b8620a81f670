#include "Sync/EDEnrollStatesSync.h"

#include "Foundation/NSJSONSerialization.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Network/EDCourseListResultItem.h"
#include "Sync/EDFetchRows.h"

qint64 EDEnrollStatesSync::enrollStateFromServerString(const QVariant &state) {
  // The course list's mapping, except that a taught course counts as enrolled here.
  const qint64 code = EDCourseListResultItem::enrollStateFromServerString(state);
  return code == 2 ? 0 : code;
}

void EDEnrollStatesSync::main() {
  if (isCancelled()) return;
  runInFrame([this] { run(); });
}

void EDEnrollStatesSync::run() {
  if (!requestEnrollStates() || !m_states || m_states->isEmpty() || isCancelled()) return;
  if (!createPrivateContext()) return;
  const auto library = EDCourseLibrary::sharedInstance();
  for (auto it = m_states->cbegin(); it != m_states->cend(); ++it) {
    const qint64 code = enrollStateFromServerString(it.value());
    const auto rows = ED::fetchRows<EDEnhancedCourse>(
        moc(), EDEnhancedCourse::entityName,
        NSPredicate::predicateWithFormat(QStringLiteral("courseID == %@"), it.key()), 1);
    if (!rows.empty()) {
      const auto &course = rows.back();
      bool refreshed = false;
      if (course->enrollState() != code) {
        course->setEnrollState(code);
        (void)saveContextIfNeeded();
        if (code == 0) {
          library->refreshEnhancedCourseWithID(course->courseID(), false);
          refreshed = true;
        }
      }
      // A course not shown until its first sync gets that sync.
      if (!refreshed && course->hidden() == 1) library->refreshEnhancedCourseWithID(course->courseID(), false);
    }
    if (isCancelled()) break;
  }
}

bool EDEnrollStatesSync::requestEnrollStates() {
  if (!networkGateOpen()) return false;
  if (!EDSendAndWait(*this, m_enrollStates, EDCUPRequest::requestForStudentEnrollStates(), sharedSelf(),
                     "-[EDEnrollStatesSync requestEnrollStates]"))
    return false;
  const auto data = m_enrollStates.takeResult();
  if (isCancelled() || !data) return false;
  const QVariant json = NSJSONSerialization::JSONObjectWithData(*data, NSJSONReadingAllowFragments);
  if (json.typeId() == QMetaType::QVariantMap)
    m_states = json.toMap();
  else
    m_states.reset();
  return true;
}

void EDEnrollStatesSync::didFinishWithData(const EDCUPRequestPtr &request, const std::optional<QByteArray> &data,
                                           const NSErrorPtr &error) {
  if (m_enrollStates.finish(request, error ? std::nullopt : data)) wakeWaitingThread();
}
