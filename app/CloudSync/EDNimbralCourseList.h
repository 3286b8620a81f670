#pragma once
// The user's list of feed courses as one cloud record ("ED-CL-12192011-1-"): its sync state in
// Documents/courseListMeta.plist, the record built from the course store, a cloud record merged
// back into it (legacy courses added, updated and removed), and the courses the user deleted in
// this activation, which a merge does not add back. The enhanced and pending lists the cloud sends
// are kept in Documents/legacyCourseSync.plist and passed on unchanged.

#include "Model/EDCloudSyncing.h"

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSNotification.h"

#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <mutex>

class EDNimbralCourseList : public EDCloudSyncing, public std::enable_shared_from_this<EDNimbralCourseList> {
public:
  EDNimbralCourseList();
  ~EDNimbralCourseList() override;

  // Made on first use; tests put a fresh one in its place (null: made again).
  static std::shared_ptr<EDNimbralCourseList> sharedInstance();
  static void setSharedInstance(std::shared_ptr<EDNimbralCourseList> list);

  static QString courseListFilePath();
  static QString legacyCourseSyncFilePath();
  // {"name", "subscribed", "courseURL" (scheme, host and path only), "courseID"}; empty when a
  // required property is missing.
  static QVariantMap courseListEnhancedEntryWithProperties(const QVariantMap &properties);
  // {"name", "subscribed", "feedURL", "feedURLID"}; empty when a required property is missing.
  static QVariantMap courseListLegacyEntryWithProperties(const QVariantMap &properties);

  // A copy of the sync state as it stands.
  QVariantMap cachedData();
  bool isCacheDirty();

  // EDCloudSyncing, kept in the sync state.
  QVariantMap cloudSyncDictionaryRepresentation() const override;
  void cloudSyncDeserializeFromDictionary(const QVariantMap &record) override;
  std::optional<NSDate> cloudSyncModificationDate() const override;
  void setCloudSyncModificationDate(const std::optional<NSDate> &date) override;
  QString cloudSyncVersion() const override;
  void setCloudSyncVersion(const QString &version) override;
  bool cloudSyncDirty() const override;
  void setCloudSyncDirty(bool dirty) override;
  // Modified now, dirty.
  void updateCloudSyncModificationDate();
  // Writes the sync state when it changed (atomically).
  void save();

  // YES when a course was added. Saves the context.
  bool mergeLegacyCollectionsWithCloudList(const QVariantList &cloudList, const NSManagedObjectContextPtr &moc);

  bool shouldAddCourseFromCloudWithID(const QString &feedURLID);
  void addCloudAddBlacklistEntryWithID(const QString &feedURLID);
  void removeCloudAddBlacklistEntryWithID(const QString &feedURLID);
  void clearCloudAddBlacklist();

  void didReceiveMemoryWarning();
  void willResignActive();

private:
  // m_mutex held.
  QVariantMap &dataLocked() const;
  void saveLocked() const;

  mutable std::mutex m_mutex;
  mutable std::optional<QVariantMap> m_cachedData;
  mutable bool m_cacheDirty = false;
  std::mutex m_blacklistMutex;
  QSet<QString> m_cloudAddBlacklist;
};
