#include "Model/EDBaseCourse.h"

#include "AssetsEngine/AEAnnotation.h"
#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSException.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSThread.h"
#include "Library/EDCourseCoverGenerator.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDDatabase.h"
#include "Library/EDProgressTracker.h"
#include "Library/EDUtil.h"
#include "Model/EDMaterial.h"
#include "Text/NSString+QVAdditions.h"
#include "Views/UIColor+QVAdditions.h"

namespace {

constexpr NSInteger kDownloaded = 4;
constexpr NSInteger kHiddenCloudOnlyShell = 2;

// Materials of the course, of a type ("all": any), optionally only downloaded ones.
NSPredicatePtr materialPredicate(const std::shared_ptr<EDBaseCourse> &course, const QString &type, bool downloadedOnly,
                                 const QString &more = {}, const QVariantList &moreArguments = {}) {
  QString format = QStringLiteral("course == %@");
  QVariantList arguments{NSPredicateArgument(course).value()};
  if (type != kEDMaterialTypeAll) {
    format += QStringLiteral(" AND materialType == %@");
    arguments << type;
  }
  if (downloadedOnly) {
    format += QStringLiteral(" AND downloadState == %d");
    arguments << kDownloaded;
  }
  return NSPredicate::predicateWithFormatArgumentArray(format + more, arguments + moreArguments);
}

void logFailure(const char *what, const NSErrorPtr &error) {
  NSLog("EDBaseCourse: %s failed: %@", what, error ? error->description() : QString());
}

} // namespace

std::vector<std::shared_ptr<EDMaterial>> EDBaseCourse::materials() const {
  return objectsForKey<EDMaterial>(QStringLiteral("materials"));
}

QString EDBaseCourse::sortKeyForValue(const QString &value) {
  return QV::isNotWhitespace(value) ? QStringLiteral("0") + value : QStringLiteral("1");
}

QString EDBaseCourse::sortNameForLongName(const QString &longName, const QStringList &ignoredPrefixes) {
  for (const QString &prefix : ignoredPrefixes) {
    if (prefix.isEmpty() || prefix.size() >= longName.size()) continue;
    if (longName.startsWith(prefix, Qt::CaseInsensitive)) return longName.mid(prefix.size()).trimmed();
  }
  return longName;
}

QStringList EDBaseCourse::titleSortPrefixesToIgnore() {
  static const QString key = QStringLiteral("TitleSortPrefixIgnore");
  const QString list = NSLocalizedString(key);
  // An untranslated key shows as itself: then nothing is ignored.
  if (list == key) return {};
  return list.split(QLatin1Char(','));
}

quint64 EDBaseCourse::nextSortOrderNumber(const NSPersistentStoreCoordinatorPtr &coordinator) {
  return EDCourseLibrary::nextSortOrderNumberInStore(coordinator);
}

UIColorPtr EDBaseCourse::binderColor() const {
  const QVariant stored = valueForKey(QStringLiteral("binderColorHex"));
  return QV::colorWithHexValue(stored.isValid() ? binderColorHex() : kEDDefaultBinderColorHex);
}

void EDBaseCourse::awakeFromInsert() {
  EDManagedObject::awakeFromInsert();
  setBinderColorHex(kEDDefaultBinderColorHex);
  // A new course starts light whatever its grey says; composing its cover sets the real answer.
  setIsBinderColorLight(true);
  setCategory(QStringLiteral(""));
  setSortCategory(sortKeyForValue(category()));
  setCoverArtSource(0);
  setInstitutionName(QStringLiteral(""));
  setSortInstitution(sortKeyForValue(institutionName()));
  setLibraryAddDate(NSDate::date());
  auto ctx = context();
  setSortOrder(nextSortOrderNumber(ctx ? ctx->persistentStoreCoordinator() : nullptr));
}

void EDBaseCourse::willChangeValueForKey(const QString &key) {
  EDManagedObject::willChangeValueForKey(key);
  if (key == QLatin1String("hidden"))
    m_hiddenBefore = primitiveValueForKey(key).toLongLong();
  else if (key == QLatin1String("subscribed"))
    m_subscribedBefore = primitiveValueForKey(key).toBool();
}

void EDBaseCourse::didChangeValueForKey(const QString &key) {
  EDManagedObject::didChangeValueForKey(key);
  if (key == QLatin1String("longName")) {
    setSortName(sortNameForLongName(longName(), titleSortPrefixesToIgnore()));
  } else if (key == QLatin1String("category")) {
    setSortCategory(sortKeyForValue(category()));
  } else if (key == QLatin1String("institutionName")) {
    setSortInstitution(sortKeyForValue(institutionName()));
  } else if (key == QLatin1String("binderColorHex")) {
    setIsBinderColorLight(EDUtil::colorNearWhite(binderColorHex()));
  } else if (key == QLatin1String("hidden")) {
    // A shell that comes back arrives as a new course.
    if (m_hiddenBefore == kHiddenCloudOnlyShell && hidden() == 0) {
      auto ctx = context();
      setSortOrder(nextSortOrderNumber(ctx ? ctx->persistentStoreCoordinator() : nullptr));
    }
  } else if (key == QLatin1String("subscribed")) {
    if (m_subscribedBefore && !subscribed() && autoDownload()) setAutoDownload(false);
  }
}

std::vector<std::shared_ptr<EDMaterial>> EDBaseCourse::materialsOfType(const QString &type, bool downloadedOnly) const {
  auto ctx = context();
  if (!ctx) return {};
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDMaterial::entityName);
  request->setPredicate(materialPredicate(self(), type, downloadedOnly));
  NSErrorPtr error;
  auto found = ctx->executeFetchRequestOf<EDMaterial>(request, &error);
  if (error) logFailure("fetching materials", error);
  return found;
}

NSUInteger EDBaseCourse::materialCountForType(const QString &type, bool downloadedOnly) const {
  return countOfEntity(EDMaterial::entityName, materialPredicate(self(), type, downloadedOnly));
}

NSUInteger EDBaseCourse::removableMaterialCountForType(const QString &type) const {
  // Applications leave the device only through the system.
  const bool all = type == kEDMaterialTypeAll;
  return countOfEntity(
      EDMaterial::entityName,
      all ? materialPredicate(self(), type, true, QStringLiteral(" AND materialType != %@"), {QStringLiteral("app")})
          : materialPredicate(self(), type, true));
}

std::shared_ptr<EDMaterial> EDBaseCourse::materialOfType(const QString &type, bool downloadedOnly,
                                                         const QString &identifier) const {
  for (auto &material : materialsOfType(type, downloadedOnly))
    if (QString::number(material->tarvidID()) == identifier) return material;
  return nullptr;
}

std::shared_ptr<EDMaterial> EDBaseCourse::materialForAnnotation(const AEAnnotation &annotation) const {
  const QString assetID = annotation.annotationAssetID();
  if (assetID.isNull()) return nullptr;
  for (const auto &material : materials())
    if (material->assetID() == assetID) return material;
  return nullptr;
}

NSUInteger EDBaseCourse::numUnviewedMaterials() const {
  return countOfEntity(EDMaterial::entityName,
                       materialPredicate(self(), kEDMaterialTypeAll, false,
                                         QStringLiteral(" AND (viewed == %d OR viewed == nil)"), {0}));
}

bool EDBaseCourse::isInSession() const {
  NSException::raise(QStringLiteral("EDBaseCourse isInSession]"),
                     QStringLiteral("Abstract method. Subclass must override."));
}

QString EDBaseCourse::documentsFolder() const {
  const QStringList folders = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
  if (folders.isEmpty()) return QString();
  return EDUtil::pathForComponentInFolder(folders.last(), courseID());
}

void EDBaseCourse::clearToCloudOnlyShell() {
  setAutoDownload(false);
  setLastRemoteUpdateTime(std::nullopt);
  if (auto ctx = context())
    for (auto &material : materials())
      ctx->deleteObject(material);
  setHidden(kHiddenCloudOnlyShell);
  setMiscFlags(miscFlags() & ~quint32(EDCourseMiscFlagUnenrollRequested | EDCourseMiscFlagDeletedFromDeviceOnly));
}

bool EDBaseCourse::canManipulate() const {
  return EDProgressTracker::defaultProgressTracker()->progressForDomain(kEDCourseProgressDomain, courseID()) == 1.0f;
}

std::shared_ptr<EDBaseCourse> EDBaseCourse::courseForCourseID(const QString &courseID, EDDatabase &database) {
  if (courseID.isEmpty()) return nullptr;
  return std::dynamic_pointer_cast<EDBaseCourse>(fetchFirstOnThisThread(
      database, entityName, NSPredicate::predicateWithFormat(QStringLiteral("courseID = %@"), courseID)));
}
