// A cloud GET answer of 100 asset keys holding 100 annotations each (10 000 in all), read as the
// sync client reads it (the answer's property list, each value inflated and parsed) and merged into
// the annotation store by the annotation processor, first into an empty store and then once more
// into the store holding them, against a baseline that parses the same records as JSON with Qt and
// inserts them with prepared SQLite statements in one transaction. Peak memory is reported too.

#include "BenchMemory.h"
#include "RawSQLite.h"

#include "AssetsEngine/AEAnnotationProvider.h"
#include "CloudSync/AEAnnotationCloudSyncProcessor.h"
#include "CloudSync/QVCloudSyncDeserializer.h"
#include "CloudSync/QVCloudSyncNode.h"
#include "CoreData/NSFetchRequest.h"
#include "Foundation/NSDataCompression.h"
#include "Foundation/NSPropertyListSerialization.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace lumora::bench;

namespace {

constexpr int kAssets = 100, kPerAsset = 100;
const QString kPrefix = AEAnnotationCloudSyncNode::kUserAnnotationsPrefix;
constexpr qulonglong kEdited = 1770000000; // whole Unix seconds, as the dictionaries carry them

QString assetID(int a) { return QStringLiteral("book-%1").arg(a, 3, 10, QLatin1Char('0')); }

// One highlight with a note, in the dictionary form another device uploads.
QVariantMap record(int a, int i) {
  return {{QStringLiteral("annotationUuid"),
           QStringLiteral("5E0C1A2B-%1-%2").arg(a, 4, 10, QLatin1Char('0')).arg(i, 8, 10, QLatin1Char('0'))},
          {QStringLiteral("annotationAssetID"), assetID(a)},
          {QStringLiteral("annotationCreatorIdentifier"), kAEAnnotationCreatorIdentifierLumora},
          {QStringLiteral("annotationDeleted"), false},
          {QStringLiteral("annotationType"), 2},
          {QStringLiteral("annotationNote"), QStringLiteral("Remember this for the essay, point %1").arg(i)},
          {QStringLiteral("plLocationRangeStart"), qlonglong(i * 40)},
          {QStringLiteral("plLocationRangeEnd"), qlonglong(i * 40 + 32)},
          {QStringLiteral("annotationLocation"), QStringLiteral("epubcfi(/6/%1!/4/2/%2,/1:0,/1:32)").arg(a).arg(i)},
          {QStringLiteral("annotationSelectedText"),
           QStringLiteral("The experiment showed that the rate depends on temperature (%1).").arg(i)},
          {QStringLiteral("annotationStyle"), 1 + i % 5},
          {QStringLiteral("annotationCreationDate"), kEdited - 3600 + qulonglong(i)},
          {QStringLiteral("annotationModificationDate"), kEdited + qulonglong(i)}};
}

struct Inputs {
  QByteArray answer;            // the GET answer's body, as the service sends it
  std::vector<QByteArray> json; // the baseline's records, one document per asset
};

Inputs inputs() {
  Inputs in;
  QVariantList values;
  for (int a = 0; a < kAssets; ++a) {
    QVariantList annotations;
    QJsonArray array;
    for (int i = 0; i < kPerAsset; ++i) {
      const QVariantMap r = record(a, i);
      annotations << r;
      array.append(QJsonObject::fromVariantMap(r));
    }
    const QVariantMap wrapper{{QStringLiteral("DataVersion"), 2}, {QStringLiteral("2"), annotations}};
    const auto value = NSDataCompression::deflateRaw(
        NSPropertyListSerialization::dataWithPropertyList(wrapper, NSPropertyListXMLFormat_v1_0));
    values << QVariantMap{{QStringLiteral("key"), kPrefix + assetID(a)},
                          {QStringLiteral("version"), QStringLiteral("v%1").arg(a)},
                          {QStringLiteral("value"), value.value_or(QByteArray())}};
    in.json.push_back(QJsonDocument(array).toJson(QJsonDocument::Compact));
  }
  in.answer = NSPropertyListSerialization::dataWithPropertyList(
      QVariantMap{{QStringLiteral("status"), 0}, {QStringLiteral("values"), values}}, NSPropertyListXMLFormat_v1_0);
  return in;
}

// The caller's side of the processor: one key group of books, the versions it is told.
class BenchDataSource : public AEAnnotationCloudSyncProcessorDataSource {
public:
  int numberOfKeyGroupsForProcessor(AEAnnotationCloudSyncProcessor &) override { return 1; }
  QString keyPrefixForKeyGroup(AEAnnotationCloudSyncProcessor &, int) override { return kPrefix; }
  std::vector<NSInteger> annotationTypesForKeyGroup(AEAnnotationCloudSyncProcessor &, int) override { return {1, 2}; }
  QStringList assetIDsForKeyGroup(AEAnnotationCloudSyncProcessor &, int) override { return {}; }
  QVariantMap maxModificationDatesDictionaryForKeyGroup(AEAnnotationCloudSyncProcessor &, int) override { return {}; }
  QString versionForAssetID(AEAnnotationCloudSyncProcessor &, const QString &asset, int) override {
    return versions.value(asset);
  }
  void setVersion(AEAnnotationCloudSyncProcessor &, const QString &version, const std::optional<NSDate> &,
                  const QString &asset, int) override {
    versions.insert(asset, version);
  }
  QHash<QString, QString> versions;
};

class Finished : public QVCloudsyncDeserializeOperationDelegate {
public:
  void deserializeOperationDidFinish(const QVCloudSyncDeserializerPtr &, bool) override { done = true; }
  bool done = false;
};

// What the sync client does with the answer once it arrived: the property list read, each value
// inflated, parsed and merged by the processor (which saves the store per key).
bool mergeAnswer(const QByteArray &answer, const AEAnnotationProviderPtr &provider,
                 const std::shared_ptr<BenchDataSource> &dataSource) {
  auto processor = AEAnnotationCloudSyncProcessor::initWithDataSource(dataSource);
  processor->setAnnotationProvider(provider);
  auto t = std::make_shared<QVCloudSyncTransaction>(QVCloudSyncTransactionTypeGet, QStringLiteral("bench"), NSURL(),
                                                    QStringList());
  t->setProcessor(processor);
  auto d =
      std::make_shared<QVCloudSyncDeserializer>(t, NSPropertyListSerialization::propertyListWithData(answer).toMap());
  auto finished = std::make_shared<Finished>();
  d->setDelegate(finished);
  d->deserialize();
  return finished->done && d->success() && dataSource->versions.size() == kAssets;
}

qint64 storedAnnotations(const AEAnnotationProviderPtr &provider) {
  auto request = NSFetchRequest::fetchRequestWithEntityName(AEAnnotation::entityName);
  NSErrorPtr error;
  return qint64(provider->newManagedObjectContext()->countForFetchRequest(request, &error));
}

class RawInserter : RawSQLite {
public:
  using RawSQLite::RawSQLite;
  bool insert(const std::vector<QByteArray> &json) {
    if (!ok()) return false;
    exec("BEGIN");
    sqlite3_stmt *st = prepare(
        "INSERT INTO ZAEANNOTATION (Z_PK, Z_ENT, Z_OPT, ZANNOTATIONUUID, ZANNOTATIONASSETID, "
        "ZANNOTATIONCREATORIDENTIFIER, ZANNOTATIONDELETED, ZANNOTATIONTYPE, ZANNOTATIONNOTE, ZPLLOCATIONRANGESTART, "
        "ZPLLOCATIONRANGEEND, ZANNOTATIONLOCATION, ZANNOTATIONSELECTEDTEXT, ZANNOTATIONSTYLE, "
        "ZANNOTATIONCREATIONDATE, ZANNOTATIONMODIFICATIONDATE, ZANNOTATIONISUNDERLINE) "
        "VALUES (?,?,1,?,?,?,?,?,?,?,?,?,?,?,?,?,0)");
    const qint64 ent = entity(AEAnnotation::entityName);
    qint64 pk = 0;
    auto date = [](const QJsonValue &v) { return v.toDouble() - 978307200.0; };
    for (const QByteArray &document : json) {
      for (const QJsonValue &value : QJsonDocument::fromJson(document).array()) {
        const QJsonObject o = value.toObject();
        bindInt(st, 1, ++pk);
        bindInt(st, 2, ent);
        bindText(st, 3, o.value(QStringLiteral("annotationUuid")).toString());
        bindText(st, 4, o.value(QStringLiteral("annotationAssetID")).toString());
        bindText(st, 5, o.value(QStringLiteral("annotationCreatorIdentifier")).toString());
        bindInt(st, 6, o.value(QStringLiteral("annotationDeleted")).toBool());
        bindInt(st, 7, o.value(QStringLiteral("annotationType")).toInteger());
        bindText(st, 8, o.value(QStringLiteral("annotationNote")).toString());
        bindInt(st, 9, o.value(QStringLiteral("plLocationRangeStart")).toInteger());
        bindInt(st, 10, o.value(QStringLiteral("plLocationRangeEnd")).toInteger());
        bindText(st, 11, o.value(QStringLiteral("annotationLocation")).toString());
        bindText(st, 12, o.value(QStringLiteral("annotationSelectedText")).toString());
        bindInt(st, 13, o.value(QStringLiteral("annotationStyle")).toInteger());
        sqlite3_bind_double(st, 14, date(o.value(QStringLiteral("annotationCreationDate"))));
        sqlite3_bind_double(st, 15, date(o.value(QStringLiteral("annotationModificationDate"))));
        step(st);
      }
    }
    sqlite3_finalize(st);
    return exec("COMMIT") && ok() && pk == kAssets * kPerAsset;
  }
};

// Null when done, else what failed.
const char *round(const Inputs &in, Cost &raw, Cost &first, Cost &again) {
  QTemporaryDir dir;
  const QString storePath = dir.filePath(QStringLiteral("annotations.sqlite"));
  const QString rawPath = dir.filePath(QStringLiteral("raw.sqlite"));
  auto provider = std::make_shared<AEAnnotationProvider>(NSURL::fileURLWithPath(storePath));
  if (storedAnnotations(provider) != 0) return "the store is not empty";
  // The empty store's tables for the baseline (with its write-ahead log).
  for (const char *suffix : {"", "-wal"})
    if (QFile::exists(storePath + QLatin1String(suffix)) &&
        !QFile::copy(storePath + QLatin1String(suffix), rawPath + QLatin1String(suffix)))
      return "no copy of the store";
  bool ok = false;
  add(raw, measure([&] { ok = RawInserter(rawPath).insert(in.json); }));
  if (!ok) return "the raw inserts failed";
  auto dataSource = std::make_shared<BenchDataSource>();
  add(first, measure([&] { ok = mergeAnswer(in.answer, provider, dataSource); }));
  if (!ok || storedAnnotations(provider) != kAssets * kPerAsset) return "the first merge failed";
  add(again, measure([&] { ok = mergeAnswer(in.answer, provider, dataSource); }));
  if (!ok || storedAnnotations(provider) != kAssets * kPerAsset) return "the second merge failed";
  return nullptr;
}

void BM_AnnotationSyncMerge(benchmark::State &state) {
  static const Inputs in = inputs();
  Cost first, again, raw;
  for (auto _ : state)
    if (const char *failed = round(in, raw, first, again)) return state.SkipWithError(failed);
  const double n = double(state.iterations());
  state.counters["first_merge_ms"] = first.seconds * 1000 / n;
  state.counters["second_merge_ms"] = again.seconds * 1000 / n;
  state.counters["raw_sqlite_ms"] = raw.seconds * 1000 / n;
  state.counters["first_to_raw"] = raw.seconds > 0 ? first.seconds / raw.seconds : 0;
  state.counters["second_to_raw"] = raw.seconds > 0 ? again.seconds / raw.seconds : 0;
  state.counters["first_peak_MB"] = first.peakMB / n;
  state.counters["second_peak_MB"] = again.peakMB / n;
  state.counters["raw_peak_MB"] = raw.peakMB / n;
}

} // namespace

BENCHMARK(BM_AnnotationSyncMerge)->Unit(benchmark::kMillisecond)->Iterations(3);
