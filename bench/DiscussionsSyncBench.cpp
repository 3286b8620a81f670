// A course's discussions sync of 200 discussions with 20 replies each, as the syncs store them
// (answers parsed into records, each list upserted with its authors, the prunes; the list saved once,
// each discussion's replies saved by their own sync), first into an empty course and then once
// more unchanged, against a baseline that parses the same JSON with
// Qt and inserts the same rows with prepared SQLite statements in one transaction.

#include "BenchMemory.h"
#include "CourseStoreBench.h"
#include "RawSQLite.h"

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSPathUtilities.h"
#include "Library/EDDatabase.h"
#include "Library/EDDiscussionUtil.h"
#include "Model/EDDiscussion.h"
#include "Model/EDDiscussionReply.h"
#include "Model/EDEnhancedCourse.h"
#include "Network/EDDiscussionResponse.h"
#include "Network/EDReplyResponse.h"
#include "Sync/EDFetchRows.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace lumora::bench;

namespace {

constexpr int kDiscussions = 200, kReplies = 20, kAuthors = 10;
const QString kCourseID = QStringLiteral("C1");

QString date(int minute) {
  return QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC)
             .addSecs(minute * 60)
             .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) +
         QStringLiteral(" +0000");
}

QVariantMap author(int i) {
  return {{QStringLiteral("firstName"), QStringLiteral("Sam%1").arg(i % kAuthors)},
          {QStringLiteral("lastName"), QStringLiteral("Lee")},
          {QStringLiteral("personId"), QStringLiteral("person-%1").arg(i % kAuthors)},
          {QStringLiteral("role"), QStringLiteral("STUDENT")}};
}

struct Answers {
  QByteArray discussions;
  std::vector<QByteArray> replies; // per discussion
};

Answers answers() {
  Answers a;
  QVariantList list;
  for (int d = 0; d < kDiscussions; ++d) {
    list << QVariantMap{{QStringLiteral("externalId"), QStringLiteral("D%1").arg(d)},
                        {QStringLiteral("courseId"), kCourseID},
                        {QStringLiteral("createDate"), date(d)},
                        {QStringLiteral("title"), QStringLiteral("Question %1").arg(d)},
                        {QStringLiteral("body"), QStringLiteral("What about part %1?").arg(d)},
                        {QStringLiteral("parentEntity"), QStringLiteral("COURSE")},
                        {QStringLiteral("author"), author(d)}};
    QVariantList replies;
    for (int r = 0; r < kReplies; ++r)
      replies << QVariantMap{{QStringLiteral("externalId"), QStringLiteral("D%1-R%2").arg(d).arg(r)},
                             {QStringLiteral("createDate"), date(d + r + 1)},
                             {QStringLiteral("body"), QStringLiteral("Answer %1").arg(r)},
                             {QStringLiteral("author"), author(d + r + 1)}};
    a.replies.push_back(NSJSONSerialization::dataWithJSONObject(replies));
  }
  a.discussions = NSJSONSerialization::dataWithJSONObject(list);
  return a;
}

template <class Record> std::vector<std::shared_ptr<Record>> records(const QByteArray &json) {
  std::vector<std::shared_ptr<Record>> out;
  for (const QVariant &element : NSJSONSerialization::JSONObjectWithData(json).toList()) {
    auto record = std::make_shared<Record>();
    record->populateWithJSON(element.toMap());
    if (record->validate()) out.push_back(std::move(record));
  }
  return out;
}

NSManagedObjectContextPtr syncContext(EDDatabase &database) {
  auto moc = database.newManagedObjectContext();
  moc->setMergePolicy(NSMergeByPropertyObjectTrumpMergePolicy);
  return moc;
}

// Saves what changed; notes whether anything did.
bool saveIfChanged(const NSManagedObjectContextPtr &moc, bool *changed) {
  if (!moc->hasChanges()) return true;
  *changed = true;
  NSErrorPtr error;
  return moc->save(&error);
}

// What the syncs store, as they run: the discussions sync (its list, the prune, one save), then one
// replies sync per discussion, each in a context of its own with its own save.
bool syncOnce(EDDatabase &database, const Answers &a, bool *changed) {
  *changed = false;
  auto moc = syncContext(database);
  QStringList ids;
  const auto discussions = records<EDDiscussionResponse>(a.discussions);
  EDDiscussionUtil::syncDiscussionResponses(discussions, moc);
  for (const auto &d : discussions)
    ids << d->discussionID();
  for (const auto &row : ED::fetchRows<EDDiscussion>(
           moc, EDDiscussion::entityName,
           NSPredicate::predicateWithFormat(QStringLiteral("course.courseID == %@ AND NOT (discussionID IN %@)"),
                                            kCourseID, QVariant(ids))))
    moc->deleteObject(row);
  if (!saveIfChanged(moc, changed)) return false;
  for (int d = 0; d < kDiscussions; ++d) {
    auto replies = syncContext(database);
    const QString discussionID = QStringLiteral("D%1").arg(d);
    QStringList replyIDs;
    const auto answer = records<EDReplyResponse>(a.replies[size_t(d)]);
    EDDiscussionUtil::syncDiscussionReplyResponses(answer, replies, discussionID);
    for (const auto &r : answer)
      replyIDs << r->replyID();
    for (const auto &row : ED::fetchRows<EDDiscussionReply>(
             replies, EDDiscussionReply::entityName,
             NSPredicate::predicateWithFormat(QStringLiteral("discussion.discussionID == %@ AND NOT (replyID IN %@)"),
                                              discussionID, QVariant(replyIDs))))
      replies->deleteObject(row);
    if (!saveIfChanged(replies, changed)) return false;
  }
  return true;
}

class RawInserter : RawSQLite {
public:
  explicit RawInserter(const QString &path)
      : RawSQLite(path), m_coursePK(queryInt("SELECT Z_PK FROM ZEDBASECOURSE WHERE ZCOURSEID = 'C1'")) {}

  bool insert(const Answers &a) {
    if (!ok() || m_coursePK == 0) return false;
    exec("BEGIN");
    sqlite3_stmt *discussion =
        prepare("INSERT INTO ZEDDISCUSSION (Z_PK, Z_ENT, Z_OPT, ZDISCUSSIONID, ZTITLE, ZBODY, ZCREATEDATE, "
                "ZCREATEDATESTRING, ZLATESTITEMCREATETIME, ZLATESTITEMCREATETIMESTRING, ZHIDDEN, ZANONYMOUS, "
                "ZREDACTED, ZWEEKIDENTIFIER, ZR_COURSE, ZR_STUDENTAUTHOR) VALUES (?,?,1,?,?,?,?,?,?,?,0,0,0,?,?,?)");
    sqlite3_stmt *reply = prepare("INSERT INTO ZEDDISCUSSIONREPLY (Z_PK, Z_ENT, Z_OPT, ZREPLYID, ZBODY, ZCREATEDATE, "
                                  "ZCREATEDATESTRING, ZHIDDEN, ZANONYMOUS, ZREDACTED, ZR_DISCUSSION, "
                                  "ZR_STUDENTAUTHOR) VALUES (?,?,1,?,?,?,?,0,0,0,?,?)");
    sqlite3_stmt *student = prepare("INSERT INTO ZEDSTUDENT (Z_PK, Z_ENT, Z_OPT, ZPERSONID, ZDISCUSSIONFIRSTNAME, "
                                    "ZDISCUSSIONLASTNAME) VALUES (?,?,1,?,?,?)");
    QHash<QString, qint64> students;
    qint64 pk = 1000000;
    auto authorPK = [&](const QJsonObject &object) {
      const QJsonObject author = object.value(QStringLiteral("author")).toObject();
      const QString personID = author.value(QStringLiteral("personId")).toString();
      if (auto it = students.find(personID); it != students.end()) return it.value();
      students.insert(personID, ++pk);
      bindInt(student, 1, pk);
      bindInt(student, 2, entity(QStringLiteral("EDStudent")));
      bindText(student, 3, personID);
      bindText(student, 4, author.value(QStringLiteral("firstName")).toString());
      bindText(student, 5, author.value(QStringLiteral("lastName")).toString());
      step(student);
      return pk;
    };
    const QJsonArray list = QJsonDocument::fromJson(a.discussions).array();
    for (qsizetype d = 0; d < list.size(); ++d) {
      const QJsonObject o = list[d].toObject();
      const qint64 author = authorPK(o);
      const qint64 discussionPK = ++pk;
      const QString created = o.value(QStringLiteral("createDate")).toString();
      bindInt(discussion, 1, discussionPK);
      bindInt(discussion, 2, entity(QStringLiteral("EDDiscussion")));
      bindText(discussion, 3, o.value(QStringLiteral("externalId")).toString());
      bindText(discussion, 4, o.value(QStringLiteral("title")).toString());
      bindText(discussion, 5, o.value(QStringLiteral("body")).toString());
      sqlite3_bind_double(discussion, 6, parseDate(created));
      bindText(discussion, 7, created);
      sqlite3_bind_double(discussion, 8, parseDate(created));
      bindText(discussion, 9, created);
      bindText(discussion, 10, QStringLiteral("2026009"));
      bindInt(discussion, 11, m_coursePK);
      bindInt(discussion, 12, author);
      step(discussion);
      for (const QJsonValue &value : QJsonDocument::fromJson(a.replies[size_t(d)]).array()) {
        const QJsonObject r = value.toObject();
        const qint64 replyAuthor = authorPK(r);
        const QString replyCreated = r.value(QStringLiteral("createDate")).toString();
        bindInt(reply, 1, ++pk);
        bindInt(reply, 2, entity(QStringLiteral("EDDiscussionReply")));
        bindText(reply, 3, r.value(QStringLiteral("externalId")).toString());
        bindText(reply, 4, r.value(QStringLiteral("body")).toString());
        sqlite3_bind_double(reply, 5, parseDate(replyCreated));
        bindText(reply, 6, replyCreated);
        bindInt(reply, 7, discussionPK);
        bindInt(reply, 8, replyAuthor);
        step(reply);
      }
    }
    for (sqlite3_stmt *st : {discussion, reply, student})
      sqlite3_finalize(st);
    return exec("COMMIT") && ok();
  }

private:
  qint64 m_coursePK = 0;
};

void BM_DiscussionsSync(benchmark::State &state) {
  static const Answers json = answers();
  Cost first, again, raw;
  for (auto _ : state) {
    if (const char *failed = storeRound(
            kCourseID, [&](const QString &path) { return RawInserter(path).insert(json); },
            [&](EDDatabase &database, bool *changed) { return syncOnce(database, json, changed); }, raw, first, again))
      return state.SkipWithError(failed);
  }
  const double n = double(state.iterations());
  state.counters["first_sync_ms"] = first.seconds * 1000 / n;
  state.counters["resync_ms"] = again.seconds * 1000 / n;
  state.counters["raw_sqlite_ms"] = raw.seconds * 1000 / n;
  state.counters["first_to_raw"] = raw.seconds > 0 ? first.seconds / raw.seconds : 0;
  state.counters["resync_to_first"] = first.seconds > 0 ? again.seconds / first.seconds : 0;
}

} // namespace

BENCHMARK(BM_DiscussionsSync)->Unit(benchmark::kMillisecond)->Iterations(5);
