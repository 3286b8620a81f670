#pragma once
// The last full-course JSON of every course the teacher opened, memory over disk ("courses"),
// under "<teacher zelvarId>_<EXTERNAL ID>". Both layers are bounded; the courses written longest
// ago make room first.
//
// Beside the bytes, the courses last read are kept mapped (a few, the least recently read go
// first), each with the very bytes it was built from: a read whose bytes are still those in the
// memory layer answers a copy of the kept course without parsing; any other bytes (a write, a
// layer emptied or read again from disk) build it anew. A write of the course, emptying the cache
// and a memory warning drop them. Every read answers a course of its own, which the caller may
// change freely: a copy made as it is used, so a read that looks at little costs little.

#include "LMRStackableCacheDataSource.h"

#include "Foundation/NSNotificationCenter.h"
#include "Teacher/LMRCourse.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class LMRStackableJSONCache;
using LMRStackableJSONCachePtr = std::shared_ptr<LMRStackableJSONCache>;

class LMRStackableJSONCache {
public:
  static constexpr qint64 kMemoryByteLimit = 16 * 1024 * 1024;
  static constexpr qint64 kDiskByteLimit = 64 * 1024 * 1024;
  static constexpr int kKeptCourseLimit = 4;

  static const LMRStackableJSONCachePtr &sharedInstance();
  LMRStackableJSONCache();
  ~LMRStackableJSONCache();
  LMRStackableJSONCache(const LMRStackableJSONCache &) = delete;
  LMRStackableJSONCache &operator=(const LMRStackableJSONCache &) = delete;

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
  // How many mapped courses are kept now.
  int keptCourseCount() const;

private:
  struct Kept {
    QByteArray bytes; // what the course was built from
    LMRCoursePtr course;
  };
  LMRCoursePtr keptCourse(const QString &key, const QByteArray &bytes) const;
  void keep(const QString &key, const QByteArray &bytes, const LMRCoursePtr &course) const;
  void dropKept(const QString &key = {}) const;

  mutable std::mutex m_lock;
  LMRStackableCacheDataSourcePtr m_fullCourseCache;
  mutable QHash<QString, Kept> m_kept;
  mutable QStringList m_keptOrder; // least recently read first
  NSNotificationObserverToken m_memoryWarningObserver;
};
