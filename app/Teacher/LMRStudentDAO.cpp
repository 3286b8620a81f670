#include "LMRStudentDAO.h"

#include "Teacher/LMRDAOCompletion.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSNumber.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRRESTRequest.h"
#include "Network/LMRTeacherMapping.h"
#include "Network/LMRTeacherSessionData.h"

namespace {

QString LMRStudentDAO_base() {
  return LMRDAOCompletion::base(LMRQXSession::sharedInstance()->teacherSessionData()->serviceURLForCurrentFullCourse());
}

QList<LMRStudentPtr> LMRStudentDAO_students(const QVariant &json) {
  const auto mapper = LMRQXSession::sharedInstance()->objectMapper();
  if (json.typeId() == QMetaType::QVariantList) return mapper->arrayFromJSONObjectArray<LMRStudent>(json);
  if (auto one = mapper->newObjectFromJSONObject<LMRStudent>(json)) return {one};
  return {};
}

QByteArray LMRStudentDAO_changes(const QVariantList &changes) {
  return NSJSONSerialization::dataWithJSONObject(QVariantMap{{QStringLiteral("changes"), changes}});
}

} // namespace

void LMRStudentDAO::studentsForCourse(const LMRLiteCoursePtr &, StudentsCompletion completion) {
  const QString base = LMRStudentDAO_base();
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  LMRRESTRequest::requestForVerb(QStringLiteral("GET"), QByteArray(), NSURL::URLWithString(base + "/students"),
                                 LMRRESTDialogSuppressAll)
      ->startWithConnectionResponseBlock([completion](const KSURLConnectionResponsePtr &response, NSErrorPtr error) {
        const QVariant parsed = LMRTeacherMapping::parse(response, &error);
        if (completion) completion(error ? QList<LMRStudentPtr>() : LMRStudentDAO_students(parsed), error);
      });
}

void LMRStudentDAO::setStudentEnrollmentStatuses(const QList<LMRStudentEnrollmentChangeRequestPtr> &changes,
                                                 StudentsCompletion completion) {
  const QString base = LMRStudentDAO_base();
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  QVariantList list;
  for (const auto &change : changes)
    if (change)
      list.append(QVariantMap{{QStringLiteral("id"), change->valueForKey(QStringLiteral("id"))},
                              {QStringLiteral("state"), change->valueForKey(QStringLiteral("state"))}});
  LMRRESTRequest::requestForVerb(QStringLiteral("PUT"), LMRStudentDAO_changes(list),
                                 NSURL::URLWithString(base + "/students"), 0)
      ->startWithConnectionResponseBlock([completion](const KSURLConnectionResponsePtr &response, NSErrorPtr error) {
        if (response) LMRQXSession::storeLastModifyDateHeader(response);
        if (error) {
          if (completion) completion({}, error);
          return;
        }
        // Read as it came; a status outside 2xx still fails with its code.
        const QVariant parsed = NSJSONSerialization::JSONObjectWithData(response ? response->bodyData() : QByteArray(),
                                                                        0, &error);
        if (!error) error = LMRTeacherMapping::unexpectedStatus(response);
        if (completion) completion(error ? QList<LMRStudentPtr>() : LMRStudentDAO_students(parsed), error);
      });
}

void LMRStudentDAO::setStudentEnrollmentStatus(qint64 studentId, const QString &enrollState,
                                               StudentCompletion completion) {
  const QString base = LMRStudentDAO_base();
  if (LMRDAOCompletion::completedWithoutBase(base, completion)) return;
  const QVariantList list{QVariantMap{{QStringLiteral("id"), QString::number(studentId)},
                                      {QStringLiteral("state"), enrollState.toUpper()}}};
  LMRRESTRequest::requestForVerb(QStringLiteral("PUT"), LMRStudentDAO_changes(list),
                                 NSURL::URLWithString(base + "/students"), 0)
      ->startWithConnectionResponseBlock([completion](const KSURLConnectionResponsePtr &response, NSErrorPtr error) {
        if (response) LMRQXSession::storeLastModifyDateHeader(response);
        const QVariant parsed = LMRTeacherMapping::parse(response, &error);
        if (!completion) return;
        const auto students = error ? QList<LMRStudentPtr>() : LMRStudentDAO_students(parsed);
        completion(students.isEmpty() ? nullptr : students.first(), error);
      });
}

void LMRStudentDAO::setAllowNewStudents(bool allow, BoolCompletion completion) {
  const QString base = LMRStudentDAO_base();
  if (base.isNull()) {
    if (completion) completion(!allow, nullptr);
    return;
  }
  const QByteArray body = allow ? QByteArray(R"({"value":true})") : QByteArray(R"({"value":false})");
  LMRRESTRequest::requestForVerb(QStringLiteral("PUT"), body, NSURL::URLWithString(base + "/allowNewStudents"), 0)
      ->startWithConnectionResponseBlock([allow, completion](const KSURLConnectionResponsePtr &response, NSErrorPtr error) {
        if (response) LMRQXSession::storeLastModifyDateHeader(response);
        const QString text = LMRTeacherMapping::parseText(response, &error);
        if (!completion) return;
        if (error)
          completion(!allow, error);
        else
          completion(NSNumber::boolValue(QVariant(text)), nullptr);
      });
}
