#include "Sync/EDServerSubscribedCourseSync.h"

#include "Foundation/NSJSONSerialization.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDEnhancedCourse.h"
#include "Sync/EDFetchRows.h"

void EDServerSubscribedCourseSync::main() {
  runInFrame([this] { run(); });
}

void EDServerSubscribedCourseSync::run() {
  // Read only: no merge policy and no did-save registration.
  if (!createPrivateContext(false)) return;
  if (const auto token = EDCourseLibrary::sharedInstance()->services().pushDeviceToken) m_pushDeviceToken = token();
  if (isCancelled() || !requestCourseList()) return;
  const QStringList registered = m_serverCourseList.value_or(QStringList());

  for (const QString &courseID : registered) {
    const auto rows =
        ED::fetchDictionaries(moc(), EDEnhancedCourse::entityName,
                              NSPredicate::predicateWithFormat(QStringLiteral("courseID == %@"), courseID),
                              {QStringLiteral("subscribed"), QStringLiteral("hidden")});
    const bool followed = !rows.empty() && rows.back().value(QStringLiteral("subscribed")).toBool() &&
                          rows.back().value(QStringLiteral("hidden")).toLongLong() == 0;
    if (!followed) {
      setUnregisterRequest(EDCUPRequest::requestForPushUnregisterWithDeviceToken(m_pushDeviceToken, courseID));
      processUnregisterRequestUntilDone();
    }
    if (isCancelled()) return;
  }

  for (const auto &row :
       ED::fetchDictionaries(moc(), EDEnhancedCourse::entityName,
                             NSPredicate::predicateWithFormat(QStringLiteral("subscribed == YES AND hidden == %d"), 0),
                             {QStringLiteral("courseID")})) {
    const QString courseID = row.value(QStringLiteral("courseID")).toString();
    if (!registered.contains(courseID)) {
      setRegisterRequest(EDCUPRequest::requestForPushRegisterWithDeviceToken(m_pushDeviceToken, courseID));
      processRegisterRequestUntilDone();
    }
    if (isCancelled()) return;
  }
}

bool EDServerSubscribedCourseSync::requestCourseList() {
  if (!networkGateOpen()) return false;
  if (!EDSendAndWait(*this, m_courseList, EDCUPRequest::requestForStudentCoursesWithDeviceToken(m_pushDeviceToken),
                     sharedSelf(), "-[EDServerSubscribedCourseSync requestCourseList]"))
    return false;
  const auto data = m_courseList.takeResult();
  if (isCancelled() || !data) return false;
  // Not a JSON array: counts as an empty list. Only string entries name courses.
  const QVariant json = NSJSONSerialization::JSONObjectWithData(*data, NSJSONReadingAllowFragments);
  if (json.typeId() == QMetaType::QVariantList) {
    QStringList ids;
    for (const QVariant &entry : json.toList())
      if (entry.typeId() == QMetaType::QString) ids.append(entry.toString());
    m_serverCourseList = ids;
  } else {
    m_serverCourseList.reset();
  }
  return true;
}

void EDServerSubscribedCourseSync::processRegisterRequestUntilDone() {
  (void)EDSendAndWait(*this, m_register, m_register.request(), sharedSelf(),
                      "-[EDServerSubscribedCourseSync processRegisterRequestUntilDone]");
}

void EDServerSubscribedCourseSync::processUnregisterRequestUntilDone() {
  (void)EDSendAndWait(*this, m_unregister, m_unregister.request(), sharedSelf(),
                      "-[EDServerSubscribedCourseSync processUnregisterRequestUntilDone]");
}

void EDServerSubscribedCourseSync::didFinishWithData(const EDCUPRequestPtr &request,
                                                     const std::optional<QByteArray> &data, const NSErrorPtr &error) {
  const auto kept = error ? std::nullopt : data;
  if (m_courseList.finish(request, kept) || m_register.finish(request, kept) || m_unregister.finish(request, kept))
    wakeWaitingThread();
}
