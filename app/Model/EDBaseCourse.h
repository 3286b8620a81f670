#pragma once
// EDBaseCourse: the stored attributes and relationships of one row.

#include "Model/EDManagedObject.h"

#include <memory>
#include <vector>

class EDMaterial;

class EDBaseCourse : public EDManagedObject {
public:
  static inline const QString entityName = QStringLiteral("EDBaseCourse");

  QString courseID() const { return stringForKey(QStringLiteral("courseID")); }
  void setCourseID(const QString &v) { setValue(v, QStringLiteral("courseID")); }
  QString longName() const { return stringForKey(QStringLiteral("longName")); }
  void setLongName(const QString &v) { setValue(v, QStringLiteral("longName")); }
  QString shortName() const { return stringForKey(QStringLiteral("shortName")); }
  void setShortName(const QString &v) { setValue(v, QStringLiteral("shortName")); }
  QString courseDescription() const { return stringForKey(QStringLiteral("courseDescription")); }
  void setCourseDescription(const QString &v) { setValue(v, QStringLiteral("courseDescription")); }
  QString category() const { return stringForKey(QStringLiteral("category")); }
  void setCategory(const QString &v) { setValue(v, QStringLiteral("category")); }
  QString institutionName() const { return stringForKey(QStringLiteral("institutionName")); }
  void setInstitutionName(const QString &v) { setValue(v, QStringLiteral("institutionName")); }
  QString sortName() const { return stringForKey(QStringLiteral("sortName")); }
  void setSortName(const QString &v) { setValue(v, QStringLiteral("sortName")); }
  QString sortCategory() const { return stringForKey(QStringLiteral("sortCategory")); }
  void setSortCategory(const QString &v) { setValue(v, QStringLiteral("sortCategory")); }
  QString sortInstitution() const { return stringForKey(QStringLiteral("sortInstitution")); }
  void setSortInstitution(const QString &v) { setValue(v, QStringLiteral("sortInstitution")); }
  quint64 sortOrder() const { return unsigned64ForKey(QStringLiteral("sortOrder")); }
  void setSortOrder(quint64 v) { setValue(v, QStringLiteral("sortOrder")); }
  quint64 tarvidID() const { return unsigned64ForKey(QStringLiteral("tarvidID")); }
  void setTarvidID(quint64 v) { setValue(v, QStringLiteral("tarvidID")); }
  QString storeURL() const { return stringForKey(QStringLiteral("storeURL")); }
  void setStoreURL(const QString &v) { setValue(v, QStringLiteral("storeURL")); }
  QString feedURL() const { return stringForKey(QStringLiteral("feedURL")); }
  void setFeedURL(const QString &v) { setValue(v, QStringLiteral("feedURL")); }
  QString coverArtURL() const { return stringForKey(QStringLiteral("coverArtURL")); }
  void setCoverArtURL(const QString &v) { setValue(v, QStringLiteral("coverArtURL")); }
  NSInteger coverArtSource() const { return integerForKey(QStringLiteral("coverArtSource")); }
  void setCoverArtSource(NSInteger v) { setValue(v, QStringLiteral("coverArtSource")); }
  quint32 binderColorHex() const { return unsigned32ForKey(QStringLiteral("binderColorHex")); }
  void setBinderColorHex(quint32 v) { setValue(qint64(v), QStringLiteral("binderColorHex")); }
  bool isBinderColorLight() const { return boolForKey(QStringLiteral("isBinderColorLight")); }
  void setIsBinderColorLight(bool v) { setValue(v, QStringLiteral("isBinderColorLight")); }
  NSInteger enrollState() const { return integerForKey(QStringLiteral("enrollState")); }
  void setEnrollState(NSInteger v) { setValue(v, QStringLiteral("enrollState")); }
  NSInteger hidden() const { return integerForKey(QStringLiteral("hidden")); }
  void setHidden(NSInteger v) { setValue(v, QStringLiteral("hidden")); }
  bool subscribed() const { return boolForKey(QStringLiteral("subscribed")); }
  void setSubscribed(bool v) { setValue(v, QStringLiteral("subscribed")); }
  bool autoDownload() const { return boolForKey(QStringLiteral("autoDownload")); }
  void setAutoDownload(bool v) { setValue(v, QStringLiteral("autoDownload")); }
  bool isExplicit() const { return boolForKey(QStringLiteral("isExplicit")); }
  void setIsExplicit(bool v) { setValue(v, QStringLiteral("isExplicit")); }
  quint32 miscFlags() const { return unsigned32ForKey(QStringLiteral("miscFlags")); }
  void setMiscFlags(quint32 v) { setValue(qint64(v), QStringLiteral("miscFlags")); }
  std::optional<NSDate> libraryAddDate() const { return dateForKey(QStringLiteral("libraryAddDate")); }
  void setLibraryAddDate(const std::optional<NSDate> &v) { setDateForKey(v, QStringLiteral("libraryAddDate")); }
  std::optional<NSDate> lastRemoteUpdateTime() const { return dateForKey(QStringLiteral("lastRemoteUpdateTime")); }
  void setLastRemoteUpdateTime(const std::optional<NSDate> &v) {
    setDateForKey(v, QStringLiteral("lastRemoteUpdateTime"));
  }
  NSInteger lastOpenedTab() const { return integerForKey(QStringLiteral("lastOpenedTab")); }
  void setLastOpenedTab(NSInteger v) { setValue(v, QStringLiteral("lastOpenedTab")); }
  QString cloudSyncVersion() const { return stringForKey(QStringLiteral("cloudSyncVersion")); }
  void setCloudSyncVersion(const QString &v) { setValue(v, QStringLiteral("cloudSyncVersion")); }
  std::optional<NSDate> cloudSyncMaxModificationDate() const {
    return dateForKey(QStringLiteral("cloudSyncMaxModificationDate"));
  }
  void setCloudSyncMaxModificationDate(const std::optional<NSDate> &v) {
    setDateForKey(v, QStringLiteral("cloudSyncMaxModificationDate"));
  }
  bool cloudSyncAddedToCourseList() const { return boolForKey(QStringLiteral("cloudSyncAddedToCourseList")); }
  void setCloudSyncAddedToCourseList(bool v) { setValue(v, QStringLiteral("cloudSyncAddedToCourseList")); }

  std::vector<std::shared_ptr<EDMaterial>> materials() const;
};

using EDBaseCoursePtr = std::shared_ptr<EDBaseCourse>;
