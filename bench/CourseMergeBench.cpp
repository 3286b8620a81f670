// A versioned difference of 2 000 materials, 1 000 posts, 3 000 assignments and 200 topics merged
// into a course store (parse, merge, save), first into an empty course and then once more
// unchanged, against a baseline that parses the same JSON with Qt and inserts the same rows into
// the same schema with prepared SQLite statements in one transaction. Times and peak memory are
// reported with their ratios.

#include "BenchMemory.h"
#include "CourseStoreBench.h"
#include "RawSQLite.h"

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSPathUtilities.h"
#include "Library/EDDatabase.h"
#include "Model/EDEnhancedCourse.h"
#include "Sync/EDEnhancedCourseSync+Merge.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace lumora::bench;

namespace {

constexpr int kMaterials = 2000, kPosts = 1000, kAssignments = 3000, kTopics = 200;
const QString kCourseID = QStringLiteral("C1");

QString date(int day) {
  return QDateTime(QDate(2014, 9, 1).addDays(day), QTime(9, 30), Qt::UTC)
             .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) +
         QStringLiteral(" +0000");
}

QByteArray differenceJSON() {
  QVariantList materials, topics, posts, activities;
  for (int i = 0; i < kMaterials; ++i) {
    QVariantMap m{{QStringLiteral("externalId"), QStringLiteral("M%1").arg(i)},
                  {QStringLiteral("name"), QStringLiteral("Material %1").arg(i)},
                  {QStringLiteral("rank"), i},
                  {QStringLiteral("description"), QStringLiteral("About material %1").arg(i)},
                  {QStringLiteral("addedDate"), date(i % 90)},
                  {QStringLiteral("createDate"), date(i % 60)},
                  {QStringLiteral("fileSize"), 1000 + i}};
    switch (i % 4) {
    case 0:
      m.insert({{QStringLiteral("materialOrigin"), QStringLiteral("upload")},
                {QStringLiteral("mediaType"), QStringLiteral("doc")},
                {QStringLiteral("fileName"), QStringLiteral("notes %1.pdf").arg(i)},
                {QStringLiteral("referenceLocation"), QStringLiteral("https://files.example.com/m%1").arg(i)}});
      break;
    case 1:
      m.insert({{QStringLiteral("materialOrigin"), QStringLiteral("upload")},
                {QStringLiteral("mediaType"), QStringLiteral("video")},
                {QStringLiteral("duration"), 600},
                {QStringLiteral("referenceLocation"), QStringLiteral("https://files.example.com/m%1").arg(i)}});
      break;
    case 2:
      m.insert({{QStringLiteral("materialOrigin"), QStringLiteral("store")},
                {QStringLiteral("mediaType"), QStringLiteral("tv")},
                {QStringLiteral("contentReference"), QString::number(100000 + i)},
                {QStringLiteral("referenceLocation"), QStringLiteral("https://store.example.com/%1").arg(i)}});
      break;
    default:
      m.insert({{QStringLiteral("materialOrigin"), QStringLiteral("web")},
                {QStringLiteral("mediaType"), QStringLiteral("link")},
                {QStringLiteral("contentReference"), QStringLiteral("https://example.com/%1").arg(i)}});
    }
    materials << m;
  }
  for (int i = 0; i < kTopics; ++i)
    topics << QVariantMap{{QStringLiteral("externalId"), QStringLiteral("T%1").arg(i)},
                          {QStringLiteral("course"), kCourseID},
                          {QStringLiteral("name"), QStringLiteral("Topic %1").arg(i)},
                          {QStringLiteral("indentationLevel"), i % 4 == 0 ? 0 : (i % 4 == 3 ? 2 : 1)},
                          {QStringLiteral("rank"), i}};
  for (int i = 0; i < kPosts; ++i)
    posts << QVariantMap{{QStringLiteral("externalId"), QStringLiteral("P%1").arg(i)},
                         {QStringLiteral("course"), kCourseID},
                         {QStringLiteral("title"), QStringLiteral("Post %1").arg(i)},
                         {QStringLiteral("message"), QStringLiteral("<p>Read part %1</p>").arg(i)},
                         {QStringLiteral("topic"), QStringLiteral("T%1").arg(i % kTopics)},
                         {QStringLiteral("publishDate"), date(i % 100)},
                         {QStringLiteral("rankForTopic"), i / kTopics}};
  for (int i = 0; i < kAssignments; ++i)
    activities << QVariantMap{{QStringLiteral("externalId"), QStringLiteral("A%1").arg(i)},
                              {QStringLiteral("post"), QStringLiteral("P%1").arg(i % kPosts)},
                              {QStringLiteral("message"), QStringLiteral("Do task %1").arg(i)},
                              {QStringLiteral("materials"), QVariantList{QStringLiteral("M%1").arg(i % kMaterials)}},
                              {QStringLiteral("rank"), i / kPosts},
                              {QStringLiteral("dueDate"), date(i % 100 + 7)}};
  const QVariantMap owner{{QStringLiteral("externalId"), QStringLiteral("I1")},
                          {QStringLiteral("personId"), QStringLiteral("p1")},
                          {QStringLiteral("firstName"), QStringLiteral("Ada")},
                          {QStringLiteral("lastName"), QStringLiteral("Reef")}};
  const QVariantMap payload{
      {QStringLiteral("type"), QStringLiteral("v")},
      {QStringLiteral("course"), QVariantMap{{QStringLiteral("externalId"), kCourseID},
                                             {QStringLiteral("longName"), QStringLiteral("Marine Biology")},
                                             {QStringLiteral("inSession"), true},
                                             {QStringLiteral("versionValue"), QStringLiteral("1")},
                                             {QStringLiteral("owner"), owner}}},
      {QStringLiteral("modified"), QVariantMap{{QStringLiteral("materials"), materials},
                                               {QStringLiteral("topics"), topics},
                                               {QStringLiteral("posts"), posts},
                                               {QStringLiteral("activities"), activities}}},
      {QStringLiteral("counts"),
       QVariantMap{{QStringLiteral("materials"), kMaterials}, {QStringLiteral("posts"), kPosts}}},
  };
  return NSJSONSerialization::dataWithJSONObject(payload);
}

// One merge as the sync runs it: parse, merge in a private context, save when something changed.
bool mergeOnce(EDDatabase &database, const QByteArray &json, bool *changed) {
  const QVariantMap payload = NSJSONSerialization::JSONObjectWithData(json).toMap();
  auto moc = database.newManagedObjectContext();
  moc->setMergePolicy(NSMergeByPropertyObjectTrumpMergePolicy);
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName);
  request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("courseID == %@"), kCourseID));
  NSErrorPtr error;
  auto courses = moc->executeFetchRequestOf<EDEnhancedCourse>(request, &error);
  if (courses.empty()) return false;
  EDEnhancedCourseMerge merge(moc, courses.front(), {});
  const auto result = merge.syncParsedDiffData(payload);
  if (!result.accepted || result.refreshRequested) return false;
  *changed = result.changed;
  return !result.changed || moc->save(&error);
}

// The baseline: Qt's JSON, the same rows, prepared statements, one transaction.
class RawInserter : RawSQLite {
public:
  explicit RawInserter(const QString &path)
      : RawSQLite(path), m_coursePK(queryInt("SELECT Z_PK FROM ZEDBASECOURSE WHERE ZCOURSEID = 'C1'")) {}

  bool insert(const QByteArray &json) {
    if (!ok() || m_coursePK == 0) return false;
    const QJsonObject payload = QJsonDocument::fromJson(json).object();
    const QJsonObject modified = payload.value(QStringLiteral("modified")).toObject();
    exec("BEGIN");
    sqlite3_stmt *material =
        prepare("INSERT INTO ZEDMATERIAL (Z_PK, Z_ENT, Z_OPT, ZMATERIALID, ZTITLE, ZMATERIALTYPE, "
                "ZORIGIN, ZRANK, ZMATERIALDESCRIPTION, ZDATEADDED, ZDATECREATED, ZFILESIZE, "
                "ZDOWNLOADURL, ZTARGETFILENAME, ZR_COURSE) VALUES (?,?,1,?,?,?,?,?,?,?,?,?,?,?,?)");
    sqlite3_stmt *topic = prepare("INSERT INTO ZEDTOPIC (Z_PK, Z_ENT, Z_OPT, ZTOPICID, ZNAME, ZRANK, ZINDENTLEVEL, "
                                  "ZR_COURSE) VALUES (?,?,1,?,?,?,?,?)");
    sqlite3_stmt *post = prepare("INSERT INTO ZEDPOST (Z_PK, Z_ENT, Z_OPT, ZPOSTID, ZTITLE, ZMESSAGE, ZPUBLISHTIME, "
                                 "ZRANKFORTOPIC, ZR_COURSE, ZR_TOPIC) VALUES (?,?,1,?,?,?,?,?,?,?)");
    sqlite3_stmt *assignment =
        prepare("INSERT INTO ZEDASSIGNMENT (Z_PK, Z_ENT, Z_OPT, ZASSIGNMENTID, ZMESSAGE, ZORDER, "
                "ZDUETIME, ZR_POST, ZR_MATERIAL) VALUES (?,?,1,?,?,?,?,?,?)");
    QHash<QString, qint64> materials, topics, posts;
    qint64 pk = 1000000;
    for (const QJsonValue &value : modified.value(QStringLiteral("materials")).toArray()) {
      const QJsonObject m = value.toObject();
      const QString id = m.value(QStringLiteral("externalId")).toString();
      const QString origin = m.value(QStringLiteral("materialOrigin")).toString();
      const QString type = m.value(QStringLiteral("mediaType")).toString();
      const char *entityName = origin == QLatin1String("web") ? "EDMaterialLink"
                               : type == QLatin1String("doc") ? "EDMaterialDocument"
                                                              : "EDMaterialAV";
      materials.insert(id, ++pk);
      bindInt(material, 1, pk);
      bindInt(material, 2, entity(QString::fromLatin1(entityName)));
      bindText(material, 3, id);
      bindText(material, 4, m.value(QStringLiteral("name")).toString().trimmed());
      bindText(material, 5, type);
      bindText(material, 6, origin);
      bindInt(material, 7, m.value(QStringLiteral("rank")).toInteger());
      bindText(material, 8, m.value(QStringLiteral("description")).toString());
      sqlite3_bind_double(material, 9, parseDate(m.value(QStringLiteral("createDate")).toString()));
      sqlite3_bind_double(material, 10, parseDate(m.value(QStringLiteral("addedDate")).toString()));
      bindInt(material, 11, m.value(QStringLiteral("fileSize")).toInteger());
      bindText(material, 12, m.value(QStringLiteral("referenceLocation")).toString());
      bindText(material, 13, m.value(QStringLiteral("fileName")).toString());
      bindInt(material, 14, m_coursePK);
      step(material);
    }
    for (const QJsonValue &value : modified.value(QStringLiteral("topics")).toArray()) {
      const QJsonObject t = value.toObject();
      topics.insert(t.value(QStringLiteral("externalId")).toString(), ++pk);
      bindInt(topic, 1, pk);
      bindInt(topic, 2, entity(QStringLiteral("EDTopic")));
      bindText(topic, 3, t.value(QStringLiteral("externalId")).toString());
      bindText(topic, 4, t.value(QStringLiteral("name")).toString());
      bindInt(topic, 5, t.value(QStringLiteral("rank")).toInteger());
      bindInt(topic, 6, t.value(QStringLiteral("indentationLevel")).toInteger());
      bindInt(topic, 7, m_coursePK);
      step(topic);
    }
    for (const QJsonValue &value : modified.value(QStringLiteral("posts")).toArray()) {
      const QJsonObject p = value.toObject();
      posts.insert(p.value(QStringLiteral("externalId")).toString(), ++pk);
      bindInt(post, 1, pk);
      bindInt(post, 2, entity(QStringLiteral("EDPost")));
      bindText(post, 3, p.value(QStringLiteral("externalId")).toString());
      bindText(post, 4, p.value(QStringLiteral("title")).toString());
      bindText(post, 5, p.value(QStringLiteral("message")).toString());
      sqlite3_bind_double(post, 6, parseDate(p.value(QStringLiteral("publishDate")).toString()));
      bindInt(post, 7, p.value(QStringLiteral("rankForTopic")).toInteger());
      bindInt(post, 8, m_coursePK);
      bindInt(post, 9, topics.value(p.value(QStringLiteral("topic")).toString()));
      step(post);
    }
    for (const QJsonValue &value : modified.value(QStringLiteral("activities")).toArray()) {
      const QJsonObject a = value.toObject();
      bindInt(assignment, 1, ++pk);
      bindInt(assignment, 2, entity(QStringLiteral("EDAssignment")));
      bindText(assignment, 3, a.value(QStringLiteral("externalId")).toString());
      bindText(assignment, 4, a.value(QStringLiteral("message")).toString());
      bindInt(assignment, 5, a.value(QStringLiteral("rank")).toInteger());
      sqlite3_bind_double(assignment, 6, parseDate(a.value(QStringLiteral("dueDate")).toString()));
      bindInt(assignment, 7, posts.value(a.value(QStringLiteral("post")).toString()));
      bindInt(assignment, 8, materials.value(a.value(QStringLiteral("materials")).toArray().first().toString()));
      step(assignment);
    }
    for (sqlite3_stmt *st : {material, topic, post, assignment})
      sqlite3_finalize(st);
    return exec("COMMIT") && ok();
  }

private:
  qint64 m_coursePK = 0;
};

void BM_CourseDifferenceMerge(benchmark::State &state) {
  static const QByteArray json = differenceJSON();
  Cost first, again, raw;
  for (auto _ : state) {
    if (const char *failed = storeRound(
            kCourseID, [&](const QString &path) { return RawInserter(path).insert(json); },
            [&](EDDatabase &database, bool *changed) { return mergeOnce(database, json, changed); }, raw, first, again))
      return state.SkipWithError(failed);
  }
  const double n = double(state.iterations());
  state.counters["first_merge_ms"] = first.seconds * 1000 / n;
  state.counters["remerge_ms"] = again.seconds * 1000 / n;
  state.counters["raw_sqlite_ms"] = raw.seconds * 1000 / n;
  state.counters["first_to_raw"] = raw.seconds > 0 ? first.seconds / raw.seconds : 0;
  state.counters["remerge_to_first"] = first.seconds > 0 ? again.seconds / first.seconds : 0;
  state.counters["first_peak_MB"] = first.peakMB / n;
  state.counters["remerge_peak_MB"] = again.peakMB / n;
  state.counters["raw_sqlite_peak_MB"] = raw.peakMB / n;
}

} // namespace

BENCHMARK(BM_CourseDifferenceMerge)->Unit(benchmark::kMillisecond)->Iterations(5);
