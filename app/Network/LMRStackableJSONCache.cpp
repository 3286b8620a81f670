#include "LMRStackableJSONCache.h"

#include "LMRDiskCacheDataSource.h"
#include "LMRMemoryCacheDataSource.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNumber.h"
#include "Network/LMRQXSession.h"
#include "Teacher/LMRObjectMapper.h"
#include "Teacher/LMRTeacher.h"
#include "UIKit/UIApplication.h"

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

LMRStackableJSONCache::LMRStackableJSONCache() : m_fullCourseCache(makeStack(kFullCourseDirectory)) {
  // The kept courses are built again from the bytes at the next read; the bytes stay.
  m_memoryWarningObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
      UIApplicationDidReceiveMemoryWarningNotification, {}, NSNotificationDelivery(),
      [this](const NSNotification &) { dropKept(); });
}

LMRStackableJSONCache::~LMRStackableJSONCache() {
  NSNotificationCenter::defaultCenter()->removeObserver(m_memoryWarningObserver);
}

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
  if (const auto kept = keptCourse(key, data)) return std::static_pointer_cast<LMRCourse>(kept->copyOfUnchanging());
  NSErrorPtr error;
  const QVariant json = NSJSONSerialization::JSONObjectWithData(data, 0, &error);
  if (!json.isValid()) {
    NSLog("LMRStackableJSONCache: a cached course does not parse: %@", error ? error->description() : QString());
    return nullptr;
  }
  const auto course = mapper().newObjectFromJSONObject<LMRCourse>(json);
  if (!course) return nullptr;
  // The kept course is the one nobody else holds and nothing changes; the caller's is a copy of
  // its own to change.
  keep(key, data, course);
  return std::static_pointer_cast<LMRCourse>(course->copyOfUnchanging());
}

LMRCoursePtr LMRStackableJSONCache::keptCourse(const QString &key, const QByteArray &bytes) const {
  std::lock_guard lock(m_lock);
  const auto it = m_kept.constFind(key);
  // The same bytes, not equal ones: the layer answers the buffer it holds, and any write or reload
  // brings another buffer.
  if (it == m_kept.cend() || it->bytes.constData() != bytes.constData() || it->bytes.size() != bytes.size())
    return nullptr;
  m_keptOrder.removeOne(key);
  m_keptOrder.append(key);
  return it->course;
}

void LMRStackableJSONCache::keep(const QString &key, const QByteArray &bytes, const LMRCoursePtr &course) const {
  std::lock_guard lock(m_lock);
  m_keptOrder.removeOne(key);
  m_kept.insert(key, {bytes, course});
  m_keptOrder.append(key);
  while (m_keptOrder.size() > kKeptCourseLimit)
    m_kept.remove(m_keptOrder.takeFirst());
}

void LMRStackableJSONCache::dropKept(const QString &key) const {
  std::lock_guard lock(m_lock);
  if (key.isNull()) {
    m_kept.clear();
    m_keptOrder.clear();
    return;
  }
  m_kept.remove(key);
  m_keptOrder.removeOne(key);
}

int LMRStackableJSONCache::keptCourseCount() const {
  std::lock_guard lock(m_lock);
  return int(m_kept.size());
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
  dropKept(key);
  fullCourseCache()->setDataWithKey(data, key);
}

void LMRStackableJSONCache::emptyCache() {
  dropKept();
  fullCourseCache()->clearCache();
}

void LMRStackableJSONCache::emptyAllCaches() {
  dropKept();
  fullCourseCache()->clearAllCaches();
}

void LMRStackableJSONCache::setNewDiskCacheDirectory(const QString &directory) {
  auto stack = makeStack(directory);
  std::lock_guard lock(m_lock);
  m_fullCourseCache = std::move(stack);
  m_kept.clear();
  m_keptOrder.clear();
}
