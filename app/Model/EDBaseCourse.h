#pragma once
// A course of the library (abstract): its stored attributes, the sort keys and flags derived
// from them on every write, material queries and the reduction to a cloud-only shell.

#include "CoreData/NSPredicate.h"
#include "Library/EDAnnotationShim.h"
#include "Model/EDManagedObject.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"

#include <QStringList>

#include <memory>
#include <vector>

class EDDatabase;
class EDMaterial;
class NSPersistentStoreCoordinator;

// Bits of a course's miscFlags.
enum : quint32 {
  EDCourseMiscFlagInfoPagesPlainTextFilled = 0x04,
  EDCourseMiscFlagNativeInfoPageData = 0x10,
  EDCourseMiscFlagUnenrollRequested = 0x20,
  EDCourseMiscFlagDeletedFromDeviceOnly = 0x40,
};

inline const QString kEDMaterialTypeAll = QStringLiteral("all");
inline const QString kEDCourseProgressDomain = QStringLiteral("course");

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

  void awakeFromInsert() override;
  void willChangeValueForKey(const QString &key) override;
  void didChangeValueForKey(const QString &key) override;

  // Materials of a type ("all": any), in the course's context.
  std::vector<std::shared_ptr<EDMaterial>> materialsOfType(const QString &type, bool downloadedOnly = false) const;
  NSUInteger materialCountForType(const QString &type, bool downloadedOnly) const;
  // Downloaded materials that can leave the device (applications never can).
  NSUInteger removableMaterialCountForType(const QString &type) const;
  std::shared_ptr<EDMaterial> materialOfType(const QString &type, bool downloadedOnly, const QString &identifier) const;
  NSUInteger numUnviewedMaterials() const;
  // The material whose asset ID is the annotation's; nil when none.
  std::shared_ptr<EDMaterial> materialForAnnotation(const ED::kitshim::AEAnnotation &annotation) const;

  // Always nil: covers come from the shelf's image cache.
  UIImagePtr coverArt() const { return nullptr; }
  // The binder colour, opaque (the alpha byte is ignored); the default grey when none is stored.
  UIColorPtr binderColor() const;

  bool hasNativeInfoPageData() const { return miscFlags() & EDCourseMiscFlagNativeInfoPageData; }
  virtual bool isCollection() const { return false; }
  virtual bool isCourseTeacher() const { return false; }
  bool isEnrolled() const { return enrollState() == 0 || enrollState() == 2; }
  // Each kind of course answers; the base raises.
  virtual bool isInSession() const;
  virtual bool isPrivate() const { return false; }
  // <Documents>/<courseID>; nil when the ID cannot name a folder there.
  QString documentsFolder() const;
  // Keeps the row, its identity and names; drops its content (nothing is saved).
  virtual void clearToCloudOnlyShell();
  // No background work on the course is in progress.
  bool canManipulate() const;

  // The course with the ID in the database's context for this thread (the main context on the
  // main thread, else a new one, which the caller keeps alive through the course).
  static std::shared_ptr<EDBaseCourse> courseForCourseID(const QString &courseID, EDDatabase &database);
  // Above every stored sortOrder, counted in a context of its own (unsaved courses do not count).
  static quint64 nextSortOrderNumber(const std::shared_ptr<NSPersistentStoreCoordinator> &coordinator);

  // "0" and the value when it has content, else "1", so blank values sort last.
  static QString sortKeyForValue(const QString &value);
  // The name without the first leading article of the list that matches.
  static QString sortNameForLongName(const QString &longName, const QStringList &ignoredPrefixes);
  // The localized "TitleSortPrefixIgnore" items.
  static QStringList titleSortPrefixesToIgnore();

protected:
  NSManagedObjectContextPtr context() const { return managedObjectContext(); }
  std::shared_ptr<EDBaseCourse> self() const { return selfAs<EDBaseCourse>(); }

private:
  NSInteger m_hiddenBefore = 0;
  bool m_subscribedBefore = false;
};

using EDBaseCoursePtr = std::shared_ptr<EDBaseCourse>;
