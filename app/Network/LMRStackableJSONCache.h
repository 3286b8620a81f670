#pragma once
// The last full-course JSON of every course the teacher opened, memory over disk ("courses"),
// under "<teacher zelvarId>_<EXTERNAL ID>". Every read parses and builds a new course. Both layers
// are bounded; the courses written longest ago make room first.

#include "LMRStackableCacheDataSource.h"

#include "Teacher/LMRCourse.h"

#include <QString>

#include <memory>
#include <mutex>

class LMRStackableJSONCache;
using LMRStackableJSONCachePtr = std::shared_ptr<LMRStackableJSONCache>;

class LMRStackableJSONCache {
public:
  static constexpr qint64 kMemoryByteLimit = 16 * 1024 * 1024;
  static constexpr qint64 kDiskByteLimit = 64 * 1024 * 1024;

  static const LMRStackableJSONCachePtr &sharedInstance();
  LMRStackableJSONCache();

  // A new course, or null when none is stored or it cannot be read.
  LMRCoursePtr fullCourseForExternalId(const QString &externalId) const;
  void setFullCourse(const LMRCoursePtr &course, const QString &externalId);
  // Null for an id that is blank.
  QString keyForExternalId(const QString &externalId) const;
  // The memory layer only.
  void emptyCache();
  void emptyAllCaches();
  // A new memory layer over a new disk layer in that folder (meant for start-up and tests).
  void setNewDiskCacheDirectory(const QString &directory);

  LMRStackableCacheDataSourcePtr fullCourseCache() const;

private:
  mutable std::mutex m_lock;
  LMRStackableCacheDataSourcePtr m_fullCourseCache;
};
