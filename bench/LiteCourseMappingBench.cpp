// The teacher's course list of 5 000 entries: the bytes read and mapped to LMRLiteCourse the way the
// course DAO does (the platform's JSON reader, then the session's mapper), against QJsonDocument
// parsing the same bytes, in the same run. The reader alone and the mapping alone are reported
// beside.

#include "Foundation/NSJSONSerialization.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRObjectMapper.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Every field a server entry carries: texts, counts, dates and a flag.
QByteArray LiteCourseMappingBench_list() {
  QVariantList entries;
  for (int i = 0; i < 5000; ++i) {
    const QString id = QStringLiteral("C%1").arg(i);
    entries.append(QVariantMap{
        {QStringLiteral("id"), id},
        {QStringLiteral("serviceUrl"), QStringLiteral("https://pod1.lumora.test/teacher/courses/%1").arg(id)},
        {QStringLiteral("addToShelfUrl"), QStringLiteral("https://pod1.lumora.test/shelf/%1").arg(id)},
        {QStringLiteral("storeUrl"), QStringLiteral("https://store.lumora.test/course/%1").arg(id)},
        {QStringLiteral("imageUrl"), QStringLiteral("https://pod1.lumora.test/img/%1.png").arg(id)},
        {QStringLiteral("longName"), QStringLiteral("Introduction to Biology, section %1").arg(i)},
        {QStringLiteral("shortName"), QStringLiteral("BIO %1").arg(i)},
        {QStringLiteral("courseVisibility"), i % 2 ? QStringLiteral("PUBLIC") : QStringLiteral("PRIVATE")},
        {QStringLiteral("coursePublishState"), i % 3 ? QStringLiteral("INSTORE") : QStringLiteral("MARKED")},
        {QStringLiteral("teacherRole"), QStringLiteral("OWNER")},
        {QStringLiteral("enrollCode"), QStringLiteral("ENR%1").arg(i)},
        {QStringLiteral("userFullName"), QStringLiteral("Ada Teacher")},
        {QStringLiteral("userSalutaion"), QStringLiteral("Dr.")},
        {QStringLiteral("ownerFullName"), QStringLiteral("Ada Teacher")},
        {QStringLiteral("ownerFirstName"), QStringLiteral("Ada")},
        {QStringLiteral("ownerLastName"), QStringLiteral("Teacher")},
        {QStringLiteral("institutionName"), QStringLiteral("North Valley College")},
        {QStringLiteral("isAffiliated"), i % 2 == 0},
        {QStringLiteral("createDate"), QStringLiteral("2014-03-05T14:07:09.250 -0800")},
        {QStringLiteral("lastUpdate"), QStringLiteral("2014-03-06T10:00:00.000 -0800")},
        {QStringLiteral("startDate"), QStringLiteral("2014-01-10T00:00:00.000 +0000")},
        {QStringLiteral("endDate"), QStringLiteral("2014-06-10T00:00:00.000 +0000")},
        {QStringLiteral("version"), i},
        {QStringLiteral("canDelete"), 1},
        {QStringLiteral("inSession"), 1},
        {QStringLiteral("duration"), 150},
        {QStringLiteral("infoCount"), i % 7},
        {QStringLiteral("materialCount"), i % 40},
        {QStringLiteral("postsCount"), i % 60},
        {QStringLiteral("queueCount"), 0},
        {QStringLiteral("studentCount"), i % 90},
        {QStringLiteral("topicCount"), i % 12},
        {QStringLiteral("feedCount"), i % 3},
        {QStringLiteral("discussionCount"), i % 5},
        {QStringLiteral("editorCount"), 1},
        {QStringLiteral("courseTeacherCount"), 1}});
  }
  return QJsonDocument::fromVariant(entries).toJson(QJsonDocument::Compact);
}

void BM_LiteCourseListMapping(benchmark::State &state) {
  const QByteArray bytes = LiteCourseMappingBench_list();
  // The session's mapper options.
  const LMRObjectMapper mapper(1, 0);
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
  };
  double qt = 0, ours = 0, reader = 0, mapping = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    benchmark::DoNotOptimize(document);
    qt += seconds(start);
    if (document.array().size() != 5000) std::abort();

    start = Clock::now();
    const auto courses = mapper.arrayFromJSONObjectArray<LMRLiteCourse>(NSJSONSerialization::JSONObjectWithData(bytes));
    benchmark::DoNotOptimize(courses);
    ours += seconds(start);
    if (courses.size() != 5000 || courses.last()->id() != QLatin1String("C4999")) std::abort();

    start = Clock::now();
    const QVariant parsed = NSJSONSerialization::JSONObjectWithData(bytes);
    benchmark::DoNotOptimize(parsed);
    reader += seconds(start);

    start = Clock::now();
    benchmark::DoNotOptimize(mapper.arrayFromJSONObjectArray<LMRLiteCourse>(parsed));
    mapping += seconds(start);
  }
  const double n = double(state.iterations());
  state.counters["json_kib"] = bytes.size() / 1024.0;
  state.counters["qt_parse_ms"] = qt / n * 1e3;
  state.counters["mapped_ms"] = ours / n * 1e3;
  state.counters["ratio"] = ours / qt;
  state.counters["reader_only_ratio"] = reader / qt;
  state.counters["mapping_only_ratio"] = mapping / qt;
}

} // namespace

BENCHMARK(BM_LiteCourseListMapping)->Iterations(10)->Unit(benchmark::kMillisecond);
