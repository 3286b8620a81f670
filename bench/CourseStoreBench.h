#pragma once
// The starting point of the store benchmarks: one course saved in a fresh store, and a copy of
// that store file for the plain-SQLite baseline.

#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSManagedObjectContext.h"
#include "Library/EDDatabase.h"
#include "Model/EDEnhancedCourse.h"

#include <QFile>
#include <QString>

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

} // namespace lumora::bench
