// The full-course JSON of a course with 500 posts and 300 materials through the layered cache: a
// cold read (empty memory layer, the file on disk) and a warm read (from memory), each parsed into
// a new course, against reading and parsing the same file with Qt directly, in the same run. The
// layers' own cost (bytes only), the platform's JSON reader alone and the mapping alone are
// reported beside.

#include "Foundation/NSFileManager.h"
#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSPathUtilities.h"
#include "Network/LMRDiskCacheDataSource.h"
#include "Network/LMRStackableJSONCache.h"
#include "Teacher/LMRObjectMapper.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

namespace {

QVariantMap fullCourseJSON() {
  QVariantList materials;
  for (int i = 0; i < 300; ++i)
    materials.append(
        QVariantMap{{QStringLiteral("externalId"), QStringLiteral("M%1").arg(i)},
                    {QStringLiteral("name"), QStringLiteral("Material number %1").arg(i)},
                    {QStringLiteral("mediaType"), QStringLiteral("doc_pdf")},
                    {QStringLiteral("rank"), i},
                    {QStringLiteral("downloadUrl"), QStringLiteral("https://pod1.lumora.test/m/%1").arg(i)},
                    {QStringLiteral("createDate"), QStringLiteral("2014-03-05T14:07:09.250 -0800")},
                    {QStringLiteral("fileSize"), 1024 * i}});
  QVariantList posts;
  for (int i = 0; i < 500; ++i) {
    QVariantList listed;
    for (int m = 0; m < 2; ++m)
      listed.append(QVariantMap{{QStringLiteral("externalId"), QStringLiteral("M%1").arg((i * 2 + m) % 300)}});
    const QVariantMap activity{{QStringLiteral("externalId"), QStringLiteral("A%1").arg(i)},
                               {QStringLiteral("title"), QStringLiteral("Read the chapter")},
                               {QStringLiteral("dueDate"), QStringLiteral("2014-04-01T09:00:00.000 +0000")},
                               {QStringLiteral("materials"), listed}};
    posts.append(QVariantMap{{QStringLiteral("externalId"), QStringLiteral("P%1").arg(i)},
                             {QStringLiteral("course"), QStringLiteral("C1")},
                             {QStringLiteral("title"), QStringLiteral("Post %1").arg(i)},
                             {QStringLiteral("message"), QStringLiteral("A paragraph of text for post %1.").arg(i)},
                             {QStringLiteral("topic"), QStringLiteral("T%1").arg(i % 20)},
                             {QStringLiteral("modifyDate"), QStringLiteral("2014-03-05T14:07:09.250 -0800")},
                             {QStringLiteral("activities"), QVariantList{activity}}});
  }
  QVariantList topics;
  for (int i = 0; i < 20; ++i)
    topics.append(QVariantMap{{QStringLiteral("externalId"), QStringLiteral("T%1").arg(i)},
                              {QStringLiteral("name"), QStringLiteral("Week %1").arg(i + 1)},
                              {QStringLiteral("rank"), i}});
  return {{QStringLiteral("externalId"), QStringLiteral("C1")},
          {QStringLiteral("inSession"), false},
          {QStringLiteral("longName"), QStringLiteral("Biology")},
          {QStringLiteral("materials"), materials},
          {QStringLiteral("posts"), posts},
          {QStringLiteral("topics"), topics}};
}

template <class Body> double timed(int repeats, const Body &body) {
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < repeats; ++i)
    body();
  return timer.nsecsElapsed() / 1e9 / repeats;
}

void BM_FullCourseLayeredCache(benchmark::State &state) {
  QTemporaryDir dir;
  platform::setDataDirectory(dir.path());
  const auto cache = LMRStackableJSONCache::sharedInstance();
  cache->setNewDiskCacheDirectory(QStringLiteral("courses"));
  const LMRObjectMapper mapper(1);
  const auto course = mapper.newObjectFromJSONObject<LMRCourse>(fullCourseJSON());
  cache->setFullCourse(course, QStringLiteral("C1"));
  const QString key = cache->keyForExternalId(QStringLiteral("C1"));
  const auto disk = std::dynamic_pointer_cast<LMRDiskCacheDataSource>(cache->fullCourseCache()->nextDataSource());
  const QString path = disk->pathForKey(key);
  while (!NSFileManager::defaultManager()->fileExistsAtPath(path))
    QThread::msleep(1);
  const int repeats = 20;
  double qt = 0, cold = 0, warm = 0, coldBytes = 0, warmBytes = 0;
  for (auto _ : state) {
    qt = timed(repeats, [&] {
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) std::abort();
      benchmark::DoNotOptimize(QJsonDocument::fromJson(file.readAll()));
    });
    cold = timed(repeats, [&] {
      cache->emptyCache();
      if (!cache->fullCourseForExternalId(QStringLiteral("C1"))) std::abort();
    });
    warm = timed(repeats, [&] {
      if (!cache->fullCourseForExternalId(QStringLiteral("C1"))) std::abort();
    });
    coldBytes = timed(repeats, [&] {
      cache->emptyCache();
      benchmark::DoNotOptimize(cache->fullCourseCache()->getDataWithKey(key));
    });
    warmBytes = timed(repeats, [&] { benchmark::DoNotOptimize(cache->fullCourseCache()->getDataWithKey(key)); });
  }
  const QByteArray bytes = cache->fullCourseCache()->getDataWithKey(key);
  const QVariant parsed = NSJSONSerialization::JSONObjectWithData(bytes);
  state.counters["parse_only_ratio"] =
      timed(repeats, [&] { benchmark::DoNotOptimize(NSJSONSerialization::JSONObjectWithData(bytes)); }) / qt;
  state.counters["mapping_only_ratio"] =
      timed(repeats, [&] { benchmark::DoNotOptimize(mapper.newObjectFromJSONObject<LMRCourse>(parsed)); }) / qt;
  state.counters["json_kib"] = QFile(path).size() / 1024.0;
  state.counters["qt_read_parse_ms"] = qt * 1e3;
  state.counters["cold_ratio"] = cold / qt;
  state.counters["warm_ratio"] = warm / qt;
  state.counters["cold_bytes_ratio"] = coldBytes / qt;
  state.counters["warm_bytes_ratio"] = warmBytes / qt;
}

} // namespace

BENCHMARK(BM_FullCourseLayeredCache)->Iterations(1)->Unit(benchmark::kMillisecond);
