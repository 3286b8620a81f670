#pragma once
// A course of the library (abstract): its stored attributes, the sort keys and flags derived
// from them on every write, material queries and the reduction to a cloud-only shell.

#include "CoreData/NSPredicate.h"
#include "Model/EDManagedObject.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"

#include <QStringList>

#include <memory>
#include <vector>

class AEAnnotation;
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

  ED_ATTRIBUTE(QString, courseID, CourseID);
  ED_ATTRIBUTE(QString, longName, LongName);
  ED_ATTRIBUTE(QString, shortName, ShortName);
  ED_ATTRIBUTE(QString, courseDescription, CourseDescription);
  ED_ATTRIBUTE(QString, category, Category);
  ED_ATTRIBUTE(QString, institutionName, InstitutionName);
  ED_ATTRIBUTE(QString, sortName, SortName);
  ED_ATTRIBUTE(QString, sortCategory, SortCategory);
  ED_ATTRIBUTE(QString, sortInstitution, SortInstitution);
  ED_ATTRIBUTE(quint64, sortOrder, SortOrder);
  ED_ATTRIBUTE(quint64, tarvidID, TarvidID);
  ED_ATTRIBUTE(QString, storeURL, StoreURL);
  ED_ATTRIBUTE(QString, feedURL, FeedURL);
  ED_ATTRIBUTE(QString, coverArtURL, CoverArtURL);
  ED_ATTRIBUTE(NSInteger, coverArtSource, CoverArtSource);
  ED_ATTRIBUTE(quint32, binderColorHex, BinderColorHex);
  ED_ATTRIBUTE(bool, isBinderColorLight, IsBinderColorLight);
  ED_ATTRIBUTE(NSInteger, enrollState, EnrollState);
  ED_ATTRIBUTE(NSInteger, hidden, Hidden);
  ED_ATTRIBUTE(bool, subscribed, Subscribed);
  ED_ATTRIBUTE(bool, autoDownload, AutoDownload);
  ED_ATTRIBUTE(bool, isExplicit, IsExplicit);
  ED_ATTRIBUTE(quint32, miscFlags, MiscFlags);
  ED_ATTRIBUTE(std::optional<NSDate>, libraryAddDate, LibraryAddDate);
  ED_ATTRIBUTE(std::optional<NSDate>, lastRemoteUpdateTime, LastRemoteUpdateTime);
  ED_ATTRIBUTE(NSInteger, lastOpenedTab, LastOpenedTab);
  ED_ATTRIBUTE(QString, cloudSyncVersion, CloudSyncVersion);
  ED_ATTRIBUTE(std::optional<NSDate>, cloudSyncMaxModificationDate, CloudSyncMaxModificationDate);
  ED_ATTRIBUTE(bool, cloudSyncAddedToCourseList, CloudSyncAddedToCourseList);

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
  std::shared_ptr<EDMaterial> materialForAnnotation(const AEAnnotation &annotation) const;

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
