#include "EDNimbralCourseList.h"

#include "Device/UIApplication+QVCompatibility.h"
#include "Library/EDCourseLibrary.h"
#include "Logging/QVLogger.h"
#include "Model/EDLegacyCourse.h"
#include "Sync/EDFetchRows.h"

#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIApplication.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {
const QString kEDNimbralCourseList_dirty = QStringLiteral("cloudDirty");
const QString kEDNimbralCourseList_date = QStringLiteral("cloudModDate");
const QString kEDNimbralCourseList_version = QStringLiteral("cloudVersion");
const QString kEDNimbralCourseList_legacyList = QStringLiteral("legacyList");
const QString kEDNimbralCourseList_enhancedList = QStringLiteral("enhancedList");
const QString kEDNimbralCourseList_pendingCourses = QStringLiteral("pendingCourses");
const QString kEDNimbralCourseList_modificationDate = QStringLiteral("cloudSyncModificationDate");
// hidden: 2 a placeholder, 1 added from the cloud and waiting for its feed, 3 deleted.
constexpr NSInteger kEDNimbralCourseList_placeholder = 2;
constexpr NSInteger kEDNimbralCourseList_fromCloud = 1;
constexpr NSInteger kEDNimbralCourseList_deleted = 3;

std::mutex g_EDNimbralCourseList_mutex;
std::shared_ptr<EDNimbralCourseList> g_EDNimbralCourseList_instance;

bool EDNimbralCourseList_hasAll(const QVariantMap &properties, std::initializer_list<const char *> keys) {
  for (const char *key : keys) {
    const QVariant value = properties.value(QLatin1String(key));
    if (!value.isValid() || value.isNull() || value.toString().isEmpty()) return false;
  }
  return true;
}

void EDNimbralCourseList_saveIfChanged(const NSManagedObjectContextPtr &moc) {
  if (!moc || !moc->hasChanges()) return;
  NSErrorPtr error;
  if (!moc->save(&error)) QVLog(QStringLiteral("Could not save the course list merge: %@"), error);
}

std::optional<NSDate> EDNimbralCourseList_date(const QVariant &value) {
  if (value.metaType() == QMetaType::fromType<NSDate>()) return value.value<NSDate>();
  if (value.typeId() == QMetaType::QDateTime) return NSDate::fromQDateTime(value.toDateTime());
  return std::nullopt;
}
} // namespace

EDNimbralCourseList::EDNimbralCourseList() {
  const auto center = NSNotificationCenter::defaultCenter();
  center->addObserver(
      this, [this](const NSNotification &) { didReceiveMemoryWarning(); },
      UIApplicationDidReceiveMemoryWarningNotification);
  center->addObserver(
      this, [this](const NSNotification &) { willResignActive(); }, UIApplicationWillResignActiveNotification);
}

EDNimbralCourseList::~EDNimbralCourseList() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

std::shared_ptr<EDNimbralCourseList> EDNimbralCourseList::sharedInstance() {
  std::lock_guard lock(g_EDNimbralCourseList_mutex);
  if (!g_EDNimbralCourseList_instance) g_EDNimbralCourseList_instance = std::make_shared<EDNimbralCourseList>();
  return g_EDNimbralCourseList_instance;
}

void EDNimbralCourseList::setSharedInstance(std::shared_ptr<EDNimbralCourseList> list) {
  std::lock_guard lock(g_EDNimbralCourseList_mutex);
  g_EDNimbralCourseList_instance = std::move(list);
}

QString EDNimbralCourseList::courseListFilePath() {
  return QDir(QV::applicationDocumentsDirectory()).filePath(QStringLiteral("courseListMeta.plist"));
}

QString EDNimbralCourseList::legacyCourseSyncFilePath() {
  return QDir(QV::applicationDocumentsDirectory()).filePath(QStringLiteral("legacyCourseSync.plist"));
}

QVariantMap EDNimbralCourseList::courseListEnhancedEntryWithProperties(const QVariantMap &properties) {
  if (!EDNimbralCourseList_hasAll(properties, {"longName", "courseURL", "courseID"})) return {};
  const QUrl url(properties.value(QStringLiteral("courseURL")).toString());
  QUrl bare;
  bare.setScheme(url.scheme());
  bare.setHost(url.host());
  bare.setPath(url.path());
  return {{QStringLiteral("name"), properties.value(QStringLiteral("longName")).toString()},
          {QStringLiteral("subscribed"), properties.value(QStringLiteral("subscribed")).toBool()},
          {QStringLiteral("courseURL"), bare.toString()},
          {QStringLiteral("courseID"), properties.value(QStringLiteral("courseID")).toString()}};
}

QVariantMap EDNimbralCourseList::courseListLegacyEntryWithProperties(const QVariantMap &properties) {
  if (!EDNimbralCourseList_hasAll(properties, {"longName", "feedURL", "feedURLID"})) return {};
  return {{QStringLiteral("name"), properties.value(QStringLiteral("longName")).toString()},
          {QStringLiteral("subscribed"), properties.value(QStringLiteral("subscribed")).toBool()},
          {QStringLiteral("feedURL"), properties.value(QStringLiteral("feedURL")).toString()},
          {QStringLiteral("feedURLID"), properties.value(QStringLiteral("feedURLID")).toString()}};
}

QVariantMap &EDNimbralCourseList::dataLocked() const {
  if (!m_cachedData) {
    const QVariant read = NSPropertyListSerialization::propertyListWithContentsOfFile(courseListFilePath());
    if (read.typeId() == QMetaType::QVariantMap) {
      m_cachedData = read.toMap();
    } else {
      m_cachedData = QVariantMap();
      m_cacheDirty = true;
    }
  }
  return *m_cachedData;
}

QVariantMap EDNimbralCourseList::cachedData() {
  std::lock_guard lock(m_mutex);
  return dataLocked();
}

bool EDNimbralCourseList::isCacheDirty() {
  std::lock_guard lock(m_mutex);
  return m_cacheDirty;
}

std::optional<NSDate> EDNimbralCourseList::cloudSyncModificationDate() const {
  std::lock_guard lock(m_mutex);
  return EDNimbralCourseList_date(dataLocked().value(kEDNimbralCourseList_date));
}

void EDNimbralCourseList::setCloudSyncModificationDate(const std::optional<NSDate> &date) {
  std::lock_guard lock(m_mutex);
  if (date)
    dataLocked().insert(kEDNimbralCourseList_date, QVariant::fromValue(*date));
  else
    dataLocked().remove(kEDNimbralCourseList_date);
  m_cacheDirty = true;
}

QString EDNimbralCourseList::cloudSyncVersion() const {
  std::lock_guard lock(m_mutex);
  return dataLocked().value(kEDNimbralCourseList_version).toString();
}

void EDNimbralCourseList::setCloudSyncVersion(const QString &version) {
  std::lock_guard lock(m_mutex);
  if (version.isNull())
    dataLocked().remove(kEDNimbralCourseList_version);
  else
    dataLocked().insert(kEDNimbralCourseList_version, version);
  m_cacheDirty = true;
}

bool EDNimbralCourseList::cloudSyncDirty() const {
  std::lock_guard lock(m_mutex);
  auto &data = dataLocked();
  if (!data.contains(kEDNimbralCourseList_dirty)) {
    data.insert(kEDNimbralCourseList_dirty, false);
    m_cacheDirty = true;
  }
  return data.value(kEDNimbralCourseList_dirty).toBool();
}

void EDNimbralCourseList::setCloudSyncDirty(bool dirty) {
  std::lock_guard lock(m_mutex);
  auto &data = dataLocked();
  if (!data.contains(kEDNimbralCourseList_dirty) || data.value(kEDNimbralCourseList_dirty).toBool() != dirty)
    data.insert(kEDNimbralCourseList_dirty, dirty);
  m_cacheDirty = true;
}

void EDNimbralCourseList::updateCloudSyncModificationDate() {
  setCloudSyncModificationDate(NSDate::date());
  setCloudSyncDirty(true);
}

void EDNimbralCourseList::saveLocked() const {
  if (!m_cacheDirty || !m_cachedData) return;
  NSErrorPtr error;
  // Binary keeps the modification date exactly.
  if (!NSPropertyListSerialization::writePropertyListToFile(*m_cachedData, courseListFilePath(),
                                                            NSPropertyListBinaryFormat_v1_0, true, &error)) {
    QVLog(QStringLiteral("Could not write the course list state: %@"), error);
    return;
  }
  m_cacheDirty = false;
}

void EDNimbralCourseList::save() {
  std::lock_guard lock(m_mutex);
  saveLocked();
}

void EDNimbralCourseList::didReceiveMemoryWarning() {
  std::lock_guard lock(m_mutex);
  saveLocked();
  // Kept while it could not be written, so that nothing is lost.
  if (!m_cacheDirty) m_cachedData.reset();
}

void EDNimbralCourseList::willResignActive() {
  save();
  clearCloudAddBlacklist();
}

QVariantMap EDNimbralCourseList::cloudSyncDictionaryRepresentation() const {
  QVariantMap record;
  const auto library = EDCourseLibrary::sharedInstance();
  if (const auto moc = library->libraryDb()->newManagedObjectContext()) {
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDLegacyCourse::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("feedURL != NULL AND hidden != %d"),
                                                           int(kEDNimbralCourseList_deleted)));
    request->setResultType(NSDictionaryResultType);
    request->setPropertiesToFetch(std::vector<NSFetchProperty>{QStringLiteral("subscribed"), QStringLiteral("longName"),
                                                               QStringLiteral("feedURL"), QStringLiteral("feedURLID")});
    NSErrorPtr error;
    const auto rows = moc->executeFetchRequestForDictionaries(request, &error);
    if (error) {
      QVLog(QStringLiteral("Could not read the legacy courses: %@"), error);
    } else {
      QVariantList legacy;
      for (const QVariantMap &row : rows)
        if (const QVariantMap entry = courseListLegacyEntryWithProperties(row); !entry.isEmpty()) legacy << entry;
      record.insert(kEDNimbralCourseList_legacyList, legacy);
    }
  }
  const QVariantMap kept =
      NSPropertyListSerialization::propertyListWithContentsOfFile(legacyCourseSyncFilePath()).toMap();
  for (const QString &key : {kEDNimbralCourseList_enhancedList, kEDNimbralCourseList_pendingCourses})
    if (kept.contains(key)) record.insert(key, kept.value(key));
  const auto date = cloudSyncModificationDate();
  record.insert(kEDNimbralCourseList_modificationDate, date ? date->timeIntervalSinceReferenceDate() : 0.0);
  return record;
}

void EDNimbralCourseList::cloudSyncDeserializeFromDictionary(const QVariantMap &record) {
  const auto library = EDCourseLibrary::sharedInstance();
  const auto moc = library->libraryDb()->newManagedObjectContext();
  if (!moc) return;
  moc->setMergePolicy(NSMergeByPropertyObjectTrumpMergePolicy);
  const auto center = NSNotificationCenter::defaultCenter();
  std::weak_ptr<EDCourseLibrary> weakLibrary = library;
  center->addObserver(
      this,
      [weakLibrary](const NSNotification &notification) {
        if (const auto l = weakLibrary.lock()) l->mergeChangesFromContextDidSaveNotification(notification);
      },
      NSManagedObjectContextDidSaveNotification, moc);
  bool added = false;
  // Removals trust only a list the cloud actually sent: a record without one changes no course.
  const QVariant legacy = record.value(kEDNimbralCourseList_legacyList);
  if (legacy.typeId() == QMetaType::QVariantList || legacy.typeId() == QMetaType::QStringList)
    added = mergeLegacyCollectionsWithCloudList(legacy.toList(), moc);
  QVariantMap kept;
  for (const QString &key : {kEDNimbralCourseList_enhancedList, kEDNimbralCourseList_pendingCourses}) {
    const QVariantList list = record.value(key).toList();
    if (!list.isEmpty()) kept.insert(key, list);
  }
  if (!kept.isEmpty()) {
    NSErrorPtr error;
    if (!NSPropertyListSerialization::writePropertyListToFile(kept, legacyCourseSyncFilePath(),
                                                              NSPropertyListXMLFormat_v1_0, true, &error))
      QVLog(QStringLiteral("Could not write the enhanced course list: %@"), error);
  }
  center->removeObserver(this, NSManagedObjectContextDidSaveNotification, moc);
  setCloudSyncModificationDate(
      NSDate::dateWithTimeIntervalSinceReferenceDate(record.value(kEDNimbralCourseList_modificationDate).toDouble()));
  if (added)
    dispatch_async(dispatch_get_main_queue(), [weakLibrary] {
      if (const auto l = weakLibrary.lock()) l->syncWithLegacyCourseFeeds();
    });
}

bool EDNimbralCourseList::mergeLegacyCollectionsWithCloudList(const QVariantList &cloudList,
                                                              const NSManagedObjectContextPtr &moc) {
  if (!moc) return false;
  bool added = false;
  QSet<QString> listed;
  for (const QVariant &item : cloudList) {
    const QVariantMap entry = item.toMap();
    const QString feedURL = entry.value(QStringLiteral("feedURL")).toString();
    const QString feedURLID = entry.value(QStringLiteral("feedURLID")).toString();
    if (feedURL.isEmpty() || feedURLID.isEmpty()) continue;
    listed.insert(feedURLID);
    const bool subscribed = entry.value(QStringLiteral("subscribed")).toBool();
    const auto found = ED::fetchRows<EDLegacyCourse>(
        moc, EDLegacyCourse::entityName, NSPredicate::predicateWithFormat(QStringLiteral("feedURLID == %@"), feedURLID),
        1);
    if (!found.empty()) {
      const auto &course = found.front();
      if (course->hidden() != kEDNimbralCourseList_placeholder) {
        if (!course->cloudSyncAddedToCourseList()) course->setCloudSyncAddedToCourseList(true);
        if (course->subscribed() != subscribed) course->setSubscribed(subscribed);
      }
    } else if (shouldAddCourseFromCloudWithID(feedURLID)) {
      auto course =
          NSEntityDescription::insertNewObjectForEntityForName<EDLegacyCourse>(EDLegacyCourse::entityName, moc);
      course->setCloudSyncAddedToCourseList(true);
      course->setHidden(kEDNimbralCourseList_fromCloud);
      course->setLongName(entry.value(QStringLiteral("name")).toString());
      course->setFeedURL(feedURL);
      course->setSubscribed(subscribed);
      added = true;
    }
    EDNimbralCourseList_saveIfChanged(moc);
  }
  const auto library = EDCourseLibrary::sharedInstance();
  for (const auto &course : ED::fetchRows<EDLegacyCourse>(
           moc, EDLegacyCourse::entityName,
           NSPredicate::predicateWithFormat(QStringLiteral("feedURLID != NULL AND cloudSyncAddedToCourseList == YES"))))
    if (!listed.contains(course->feedURLID())) library->deleteCourse(course);
  EDNimbralCourseList_saveIfChanged(moc);
  return added;
}

bool EDNimbralCourseList::shouldAddCourseFromCloudWithID(const QString &feedURLID) {
  std::lock_guard lock(m_blacklistMutex);
  return !m_cloudAddBlacklist.contains(feedURLID);
}

void EDNimbralCourseList::addCloudAddBlacklistEntryWithID(const QString &feedURLID) {
  if (feedURLID.isNull()) return;
  std::lock_guard lock(m_blacklistMutex);
  m_cloudAddBlacklist.insert(feedURLID);
}

void EDNimbralCourseList::removeCloudAddBlacklistEntryWithID(const QString &feedURLID) {
  if (feedURLID.isNull()) return;
  std::lock_guard lock(m_blacklistMutex);
  m_cloudAddBlacklist.remove(feedURLID);
}

void EDNimbralCourseList::clearCloudAddBlacklist() {
  std::lock_guard lock(m_blacklistMutex);
  m_cloudAddBlacklist.clear();
}
