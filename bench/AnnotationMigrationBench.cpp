// The start-up upgrade of 50 000 annotations saved before user modification dates existed: the
// annotation store finds the rows without one, fills it from their modification date and saves,
// as the application delegate's upgrade task does, against plain SQLite reading the same rows and
// updating each by its key in one transaction (the baseline, same run, on its own copy of the same
// file). Times and peak memory are reported with their ratio.

#include "BenchMemory.h"
#include "RawSQLite.h"

#include "AssetsEngine/AEAnnotation.h"
#include "AssetsEngine/AEAnnotationProvider.h"
#include "Foundation/NSClock.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSPathUtilities.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace lumora::bench;

namespace {

constexpr int kAnnotations = 50000;

// The old store, made once: annotations over 500 assets, none with a user modification date.
QString pristineStore(const QString &dir) {
  const QString path = dir + QStringLiteral("/old.sqlite");
  {
    AEAnnotationProvider provider(NSURL::fileURLWithPath(path));
    const auto moc = provider.newManagedObjectContext();
    for (int i = 0; i < kAnnotations; ++i) {
      const auto annotation = AEAnnotation::insertAnnotationWithAssetID(
          QStringLiteral("asset-%1").arg(i % 500), kAEAnnotationCreatorIdentifierLumora, QString(), moc);
      annotation->setAnnotationNote(QStringLiteral("Note %1 on the reading").arg(i));
      annotation->setAnnotationModificationDate(NSDate::dateWithTimeIntervalSinceReferenceDate(400000000 + i));
      annotation->setUserModificationDate(std::nullopt);
    }
    if (!provider.saveManagedObjectContext(moc)) return {};
  }
  // One file without its logs, so that each run copies the whole store.
  RawSQLite raw(path);
  raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  raw.exec("PRAGMA journal_mode=DELETE");
  return path;
}

QString copyOf(const QString &pristine, const QString &name) {
  const QString path = QFileInfo(pristine).absolutePath() + QLatin1Char('/') + name;
  for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
    QFile::remove(path + suffix);
  QFile::copy(pristine, path);
  return path;
}

void BM_AnnotationUpgrade(benchmark::State &state) {
  QTemporaryDir dir;
  const QString pristine = pristineStore(dir.path());
  if (pristine.isEmpty()) {
    state.SkipWithError("the old store could not be written");
    return;
  }
  Cost ours, bare;
  int filled = 0;
  for (auto _ : state) {
    {
      AEAnnotationProvider provider(NSURL::fileURLWithPath(copyOf(pristine, QStringLiteral("ours.sqlite"))));
      bool ok = false;
      add(ours, measure([&] {
            const auto moc = provider.newManagedObjectContext();
            ok = moc && provider.fillMissingUserModificationDates(moc) &&
                 (!moc->hasChanges() || provider.saveManagedObjectContext(moc));
          }));
      if (!ok) state.SkipWithError("the upgrade failed");
    }
    RawSQLite check(QFileInfo(pristine).absolutePath() + QStringLiteral("/ours.sqlite"));
    filled = int(check.queryInt("SELECT COUNT(*) FROM ZAEANNOTATION WHERE ZFUTUREPROOFING6 IS NOT NULL"));

    RawSQLite raw(copyOf(pristine, QStringLiteral("bare.sqlite")));
    add(bare, measure([&] {
          raw.exec("BEGIN");
          sqlite3_stmt *select =
              raw.prepare("SELECT Z_PK, ZANNOTATIONMODIFICATIONDATE FROM ZAEANNOTATION WHERE ZFUTUREPROOFING6 IS NULL");
          sqlite3_stmt *update = raw.prepare("UPDATE ZAEANNOTATION SET ZFUTUREPROOFING6 = ? WHERE Z_PK = ?");
          while (sqlite3_step(select) == SQLITE_ROW) {
            RawSQLite::bindText(update, 1, QString::asprintf("%f", sqlite3_column_double(select, 1)));
            RawSQLite::bindInt(update, 2, sqlite3_column_int64(select, 0));
            raw.step(update);
          }
          sqlite3_finalize(select);
          sqlite3_finalize(update);
          raw.exec("COMMIT");
        }));
    if (!raw.ok()) state.SkipWithError("the plain update failed");
  }
  if (filled != kAnnotations) state.SkipWithError("not every annotation was filled");
  reportCosts(state, ours, "upgrade", bare, "bare_update");
}
BENCHMARK(BM_AnnotationUpgrade)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
