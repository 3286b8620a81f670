#pragma once
// One round of a store benchmark: one course saved in a fresh store, a copy of that store file
// filled by the plain-SQLite baseline, then the pass under test twice (the second must change nothing).

#include "BenchMemory.h"

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSPathUtilities.h"
#include "Library/EDDatabase.h"
#include "Model/EDEnhancedCourse.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace lumora::bench {

// Null when done, else what failed.
inline const char *storeCourseWithRawCopy(EDDatabase &database, const QString &courseID, const QString &rawPath) {
  auto context = database.mainManagedObjectContext();
  auto course =
      NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, context);
  course->setCourseID(courseID);
  NSErrorPtr error;
  if (!context->save(&error)) return "the course could not be stored";
  // The store keeps a write-ahead log: the copy takes it too.
  for (const char *suffix : {"", "-wal"})
    if (QFile::exists(database.storePath() + QLatin1String(suffix)) &&
        !QFile::copy(database.storePath() + QLatin1String(suffix), rawPath + QLatin1String(suffix)))
      return "no copy of the store";
  return nullptr;
}

// `raw(path)` fills the copy; `pass(database, &changed)` runs what is measured. Null when done,
// else what failed.
template <class Raw, class Pass>
const char *storeRound(const QString &courseID, Raw &&raw, Pass &&pass, Cost &rawCost, Cost &first, Cost &again) {
  QTemporaryDir dir;
  platform::setDataDirectory(dir.path());
  EDDatabase database(QStringLiteral("Lumora"));
  const QString rawPath = dir.filePath(QStringLiteral("raw.sqlite"));
  if (const char *failed = storeCourseWithRawCopy(database, courseID, rawPath)) return failed;
  bool ok = true, changed = false;
  add(rawCost, measure([&] { ok = raw(rawPath); }));
  if (!ok) return "the raw inserts failed";
  add(first, measure([&] { ok = pass(database, &changed); }));
  if (!ok || !changed) return "the first pass failed";
  add(again, measure([&] { ok = pass(database, &changed); }));
  if (!ok || changed) return "the identical pass changed something";
  return nullptr;
}

} // namespace lumora::bench
