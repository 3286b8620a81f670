#include "LMRStackableJSONCache.h"

#include "LMRDiskCacheDataSource.h"
#include "LMRMemoryCacheDataSource.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNumber.h"
#include "Network/LMRQXSession.h"
#include "Teacher/LMRObjectMapper.h"
#include "Teacher/LMRTeacher.h"

namespace {
const QString kFullCourseDirectory = QStringLiteral("courses");

LMRStackableCacheDataSourcePtr makeStack(const QString &directory) {
  auto memory = std::make_shared<LMRMemoryCacheDataSource>(LMRStackableJSONCache::kMemoryByteLimit);
  memory->setNextDataSource(std::make_shared<LMRDiskCacheDataSource>(directory, LMRStackableJSONCache::kDiskByteLimit));
  return memory;
}

const LMRObjectMapper &mapper() { return *LMRQXSession::sharedInstance()->objectMapper(); }

// The signed-in teacher's account number leads every key, so teachers sharing a device never read
// each other's courses.
QString currentTeacherID() {
  const auto teacher = LMRQXSession::sharedInstance()->teacher();
  return teacher ? QString::number(NSNumber::longLongValue(teacher->zelvarId())) : QStringLiteral("(null)");
}
} // namespace

const LMRStackableJSONCachePtr &LMRStackableJSONCache::sharedInstance() {
  static const LMRStackableJSONCachePtr instance = std::make_shared<LMRStackableJSONCache>();
  return instance;
}

LMRStackableJSONCache::LMRStackableJSONCache() : m_fullCourseCache(makeStack(kFullCourseDirectory)) {}

LMRStackableCacheDataSourcePtr LMRStackableJSONCache::fullCourseCache() const {
  std::lock_guard lock(m_lock);
  return m_fullCourseCache;
}

QString LMRStackableJSONCache::keyForExternalId(const QString &externalId) const {
  const QString id = externalId.trimmed().toUpper();
  if (id.isEmpty()) return {};
  return QStringLiteral("%1_%2").arg(currentTeacherID(), id);
}

LMRCoursePtr LMRStackableJSONCache::fullCourseForExternalId(const QString &externalId) const {
  const QString key = keyForExternalId(externalId);
  if (key.isNull()) return nullptr;
  const QByteArray data = fullCourseCache()->getDataWithKey(key);
  if (data.isEmpty()) return nullptr;
  NSErrorPtr error;
  const QVariant json = NSJSONSerialization::JSONObjectWithData(data, 0, &error);
  if (!json.isValid()) {
    NSLog("LMRStackableJSONCache: a cached course does not parse: %@", error ? error->description() : QString());
    return nullptr;
  }
  return mapper().newObjectFromJSONObject<LMRCourse>(json);
}

void LMRStackableJSONCache::setFullCourse(const LMRCoursePtr &course, const QString &externalId) {
  const QString key = keyForExternalId(externalId);
  if (key.isNull() || !course) return;
  const QVariant json = mapper().JSONObjectFromObject(course);
  NSErrorPtr error;
  const QByteArray data = json.isValid() ? NSJSONSerialization::dataWithJSONObject(json, 0, &error) : QByteArray();
  if (data.isEmpty()) {
    NSLog("LMRStackableJSONCache: a course could not be written as JSON: %@", error ? error->description() : QString());
    return;
  }
  fullCourseCache()->setDataWithKey(data, key);
}

void LMRStackableJSONCache::emptyCache() { fullCourseCache()->clearCache(); }

void LMRStackableJSONCache::emptyAllCaches() { fullCourseCache()->clearAllCaches(); }

void LMRStackableJSONCache::setNewDiskCacheDirectory(const QString &directory) {
  auto stack = makeStack(directory);
  std::lock_guard lock(m_lock);
  m_fullCourseCache = std::move(stack);
}
