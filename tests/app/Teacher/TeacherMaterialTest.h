#pragma once
// What the material DAO and service tests share: the teacher course test with the material, feed,
// preview, search and upload routes, course C1 open with two materials (CM1 rank 5, CM2 rank 7)
// and a feed (F1), and two materials (M1, M2) in the teacher's library.

#include "TeacherCourseTest.h"

#include "../../../tools/lumora-fixtures/TeacherMaterialFixtureRoutes.h"
#include "UploadFixtureRoutes.h"

#include "Network/LMRStackableJSONCache.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRObjectMapper.h"

namespace lumora::test {

class TeacherMaterialTest : public TeacherCourseTest {
protected:
  void SetUp() override {
    TeacherCourseTest::SetUp();
    // Versioned answers re-cache the open course.
    LMRStackableJSONCache::sharedInstance()->setNewDiskCacheDirectory(dataDir() + QStringLiteral("/courses"));
    addTeacherMaterialRoutes(*server, materials, teachers);
    addUploadRoutes(*server, uploads, teachers);
    resetServer();
    openCourse(course);
  }
  void TearDown() override {
    processEvents();
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentFullCourse(nullptr);
    data->setCurrentLiteCourses({});
    processEvents();
    TeacherCourseTest::TearDown();
  }

  static QVariantMap materialRecord(const QString &id, const QString &name, const QVariant &rank = {},
                                    const QString &mediaType = QStringLiteral("web")) {
    QVariantMap m{{QStringLiteral("externalId"), id},
                  {QStringLiteral("name"), name},
                  {QStringLiteral("mediaType"), mediaType},
                  {QStringLiteral("materialOrigin"), QStringLiteral("web")},
                  {QStringLiteral("contentReference"), QStringLiteral("https://www.other.test/") + id}};
    if (rank.isValid()) m.insert(QStringLiteral("rank"), rank);
    return m;
  }

  // The course and library as SetUp describes them, the request record empty.
  void resetServer() {
    QVariantMap record = courseRecord(QStringLiteral("C1"));
    record[QStringLiteral("materials")] =
        QVariantList{materialRecord(QStringLiteral("CM1"), QStringLiteral("Cells"), 5),
                     materialRecord(QStringLiteral("CM2"), QStringLiteral("Genes"), 7)};
    record[QStringLiteral("feeds")] =
        QVariantList{QVariantMap{{QStringLiteral("externalId"), QStringLiteral("F1")},
                                 {QStringLiteral("url"), QStringLiteral("https://feeds.other.test/bio.rss")}}};
    teachers->putCourse(teacher.store.dsid, record);
    materials->clear();
    materials->putMaterial(teacher.store.dsid, materialRecord(QStringLiteral("M1"), QStringLiteral("Atlas")));
    materials->putMaterial(teacher.store.dsid, materialRecord(QStringLiteral("M2"), QStringLiteral("Zoo")));
    server->clearFaults();
    server->clearRequests();
  }

  // The server's C1 as the session's open course, under the given list entry.
  void openCourse(const LMRLiteCoursePtr &entry) {
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentLiteCourses({entry});
    data->setCurrentFullCourse(LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRCourse>(
        QVariant(*teachers->course(QStringLiteral("C1")))));
    processEvents();
    server->clearRequests();
  }

  QStringList courseMaterialIds() const {
    QStringList ids;
    for (const auto &m : teachers->course(QStringLiteral("C1"))->value(QStringLiteral("materials")).toList())
      ids.append(m.toMap().value(QStringLiteral("externalId")).toString() + QLatin1Char('@') +
                 m.toMap().value(QStringLiteral("rank")).toString());
    return ids;
  }

  std::shared_ptr<TeacherMaterialFixture> materials = std::make_shared<TeacherMaterialFixture>();
  std::shared_ptr<UploadFixture> uploads = std::make_shared<UploadFixture>();
};

} // namespace lumora::test
