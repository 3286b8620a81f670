#pragma once
// A student's library in a second process of this binary (TeacherStudentChild): on its own data
// folder and the device profile asked for, signed in as the fixture's student, talking to the
// parent's fixture server, it syncs one course from the course directory and leaves a report of
// what its copy holds. The parent reads the report once the child has ended.

#include "ChildTestRun.h"
#include "FixtureServer.h"
#include "StoreFixtureRoutes.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QVariantMap>

namespace lumora::test {

inline constexpr char kStudentChildDirectory[] = "LUMORA_STUDENT_CHILD_DIR";
inline constexpr char kStudentChildPort[] = "LUMORA_STUDENT_CHILD_PORT";
inline constexpr char kStudentChildCourse[] = "LUMORA_STUDENT_CHILD_COURSE";
inline constexpr char kStudentChildProfile[] = "LUMORA_STUDENT_CHILD_PROFILE";
inline constexpr char kStudentChildAccount[] = "LUMORA_STUDENT_CHILD_ACCOUNT"; // "dsid token name"
inline constexpr char kStudentChildReport[] = "student-report.json";
// The title of a post the child then opens on its post page (its picture left as
// kStudentChildPostPicture in the folder), tapping its first assignment with a material open.
inline constexpr char kStudentChildOpenPost[] = "LUMORA_STUDENT_CHILD_OPEN_POST";
inline constexpr char kStudentChildPostPicture[] = "student-post.png";

// The report: "device" (the idiom the child ran as), "materials" (titles), "posts" (titles) and
// "assignments" ("post|order|message|start-end|material title|due seconds since 1970, or -"),
// each sorted. With `openPost`, also "postPage" (the title its page shows) and "player" (the
// material the player opened, with "start" and "end" seconds; empty when none opened). Empty when
// the child failed. The student signs in to the store with `account`.
inline QVariantMap runStudentSecondProcess(const FixtureServer &server, const QString &folder, const QString &courseID,
                                           const StoreFixtureAccount &account = defaultStoreFixtureAccount(),
                                           const QString &profile = QStringLiteral("phone"),
                                           const QString &openPost = QString()) {
  EXPECT_TRUE(QDir().mkpath(folder));
  const bool killed = runChildTest(QStringLiteral("TeacherStudentChild.SyncsTheCourseAndReports"),
                                   {{kStudentChildDirectory, folder},
                                    {kStudentChildPort, QString::number(server.port())},
                                    {kStudentChildCourse, courseID},
                                    {kStudentChildProfile, profile},
                                    {kStudentChildAccount, QStringLiteral("%1 %2 %3").arg(account.dsid).arg(
                                                               QString::fromLatin1(account.token), account.name)},
                                    {kStudentChildOpenPost, openPost}});
  EXPECT_FALSE(killed);
  QFile file(QDir(folder).filePath(QLatin1String(kStudentChildReport)));
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "the student's process left no report";
    return {};
  }
  return QJsonDocument::fromJson(file.readAll()).toVariant().toMap();
}

inline QStringList studentReportList(const QVariantMap &report, const char *key) {
  return report.value(QLatin1String(key)).toStringList();
}

} // namespace lumora::test
