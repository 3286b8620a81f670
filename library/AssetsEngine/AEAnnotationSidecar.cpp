#include "AEAnnotationSidecar.h"

#include "AssetsEngine/AEAnnotation.h"
#include "AssetsEngine/QVUserDataCull.h"
#include "Database/NSManagedObjectContext+QVAdditions.h"
#include "Logging/QVLogger.h"
#include "Services/Books/BooksLibrary.h"

#include "CoreData/NSPredicate.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSUserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>

#include <cmath>

namespace {
constexpr int AEAnnotationSidecar_batchSize = 50;

// Version texts are numbers; a text that is none counts as 0.
double AEAnnotationSidecar_versionNumber(const QString &version) {
  bool ok = false;
  const double value = version.toDouble(&ok);
  return ok ? value : 0;
}

bool AEAnnotationSidecar_isString(const QVariant &v) { return v.typeId() == QMetaType::QString; }
bool AEAnnotationSidecar_isNumber(const QVariant &v) {
  switch (v.typeId()) {
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Double:
  case QMetaType::Float:
  case QMetaType::Bool: return true;
  default: return false;
  }
}

// Absent, or of that kind.
template <class Check> bool AEAnnotationSidecar_fieldIs(const QVariantMap &entry, const char *key, Check check) {
  const auto it = entry.constFind(QLatin1String(key));
  return it == entry.constEnd() || NSNull::isNull(*it) || check(*it);
}

std::uint64_t AEAnnotationSidecar_unixSeconds(const std::optional<NSDate> &date) {
  if (!date) return 0;
  const double seconds = date->timeIntervalSince1970();
  return seconds > 0 ? std::uint64_t(std::floor(seconds)) : 0;
}

std::optional<NSDate> AEAnnotationSidecar_date(const QVariant &value) {
  if (value.metaType() == QMetaType::fromType<NSDate>()) return value.value<NSDate>();
  if (value.typeId() == QMetaType::QDateTime) return NSDate::fromQDateTime(value.toDateTime());
  return std::nullopt;
}

QVariantList AEAnnotationSidecar_userTypes() { return AEAnnotation::userAnnotationTypeValues(); }
} // namespace

AEAnnotationSidecarProducer::AEAnnotationSidecarProducer(const QString &name) : m_name(name) {
  if (!name.isEmpty()) m_filePath = QDir(defaultSidecarDirectory()).filePath(name);
}

AEAnnotationSidecarProducer::~AEAnnotationSidecarProducer() {
  if (m_userDefaultsChanged) (void)NSUserDefaults::standardUserDefaults()->synchronize();
}

QString AEAnnotationSidecarProducer::defaultSidecarDirectory() { return platform::booksDirectory(); }

std::uint64_t AEAnnotationSidecarProducer::cachedGeneration() const {
  const QVariant value = NSUserDefaults::standardUserDefaults()->objectForKey(generationCacheKey());
  return value.isValid() ? value.toULongLong() : 0;
}

void AEAnnotationSidecarProducer::cacheGeneration() {
  const auto defaults = NSUserDefaults::standardUserDefaults();
  if (m_generation && *m_generation > 0)
    defaults->setObject(QVariant::fromValue(qulonglong(*m_generation)), generationCacheKey());
  else
    defaults->removeObjectForKey(generationCacheKey());
  m_userDefaultsChanged = true;
}

QString AEAnnotationSidecarProducer::maxAnnotationVersionInMOC(const NSManagedObjectContextPtr &moc) {
  const QVariantMap versions =
      AEAnnotation::maxAnnotationVersionForAssetsWithPredicate(AEAnnotation::predicateForAllAnnotationsIncludingDeleted(true), moc);
  QString highest;
  for (const QVariant &row : versions) {
    const QString version = row.toMap().value(QStringLiteral("futureProofing2")).toString();
    if (version.isEmpty()) continue;
    if (highest.isNull() || AEAnnotationSidecar_versionNumber(version) > AEAnnotationSidecar_versionNumber(highest))
      highest = version;
  }
  return highest;
}

QVariantList AEAnnotationSidecarProducer::newBookmarkDictionarysArray(const NSManagedObjectContextPtr &moc, bool) {
  QVariantList list;
  const auto predicate =
      NSPredicate::predicateWithFormat(QStringLiteral("%K IN %@"), QStringLiteral("annotationType"), AEAnnotationSidecar_userTypes());
  for (const QVariantMap &entry : AEAnnotation::modernDictionaryRepresentationForAnnotationsMatchingPredicate(predicate, moc))
    list << entry;
  return list;
}

bool AEAnnotationSidecarProducer::appendData(const QVariantMap &container) {
  if (m_filePath.isEmpty()) return false;
  // The file may hold entries of others: they stay. A file we cannot read as a list starts over.
  QVariantMap file = platform::readForeignPropertyList(m_filePath).value_or(QVariantMap());
  file.insert(defaultBookmarkContainerKey(), container);
  NSErrorPtr error;
  if (!QDir().mkpath(defaultSidecarDirectory()) || !platform::writeOwnSidecar(file, m_filePath, &error)) {
    QVLog(QStringLiteral("Could not write the sidecar %@: %@"), m_name, error);
    return false;
  }
  return true;
}

void AEAnnotationSidecarProducer::rewriteWithAnnotationProvider(const AEAnnotationProviderPtr &provider,
                                                                const std::function<void()> &completion) {
  if (provider && !m_filePath.isEmpty()) {
    if (const auto moc = provider->newManagedObjectContext()) {
      const auto rows = AEAnnotation::dictionaryResultsForAssetsWithPredicate(
          NSPredicate::predicateWithFormat(QStringLiteral("%K IN %@"), QStringLiteral("annotationType"),
                                           AEAnnotationSidecar_userTypes()),
          {AEAnnotation::maxModificationDateExpressionDescription()}, moc);
      m_generation = rows.empty() ? 0
                                  : AEAnnotationSidecar_unixSeconds(AEAnnotationSidecar_date(
                                        rows.front().value(AEAnnotation::maxModificationDateColumnName())));
      if (!(cachedGeneration() >= *m_generation && QFileInfo::exists(m_filePath))) {
        const QString version = maxAnnotationVersionInMOC(moc);
        const bool modern = !version.isNull() &&
                            AEAnnotationSidecar_versionNumber(version) > AEAnnotationSidecar_versionNumber(kAEAnnotationVersion2);
        QVariantMap container{{defaultBookmarkGenerationKey(), QVariant::fromValue(qulonglong(*m_generation))}};
        const QVariantList list = newBookmarkDictionarysArray(moc, modern);
        if (modern) {
          container.insert(defaultWrapperRevisionKey(), version);
          container.insert(version, list);
        } else {
          container.insert(legacyBookmarkKey(), list);
        }
        // A write that failed is tried again next time: the generation is kept only once written.
        if (appendData(container)) cacheGeneration();
      }
      moc->reset();
    }
  }
  if (completion) completion();
}

QString AEAnnotationSidecarConsumer::fileTimestamp() const {
  const QFileInfo info(m_filePath);
  if (m_filePath.isEmpty() || !info.exists()) return doesNotExistTimestamp();
  return info.lastModified().toString(QStringLiteral("HH:mm:ss;yyyy-MM-dd"));
}

void AEAnnotationSidecarConsumer::cacheTimestamp() {
  const auto defaults = NSUserDefaults::standardUserDefaults();
  if (m_timestamp.isEmpty() || m_timestamp == doesNotExistTimestamp())
    defaults->removeObjectForKey(timestampCacheKey());
  else
    defaults->setObject(m_timestamp, timestampCacheKey());
  m_userDefaultsChanged = true;
}

void AEAnnotationSidecarConsumer::read() {
  m_generation.reset();
  m_bookmarks.clear();
  if (m_timestamp.isEmpty()) m_timestamp = fileTimestamp();
  if (m_timestamp == doesNotExistTimestamp()) return;
  const auto file = platform::readForeignPropertyList(m_filePath);
  if (!file) return;
  const QVariant containerValue = file->value(defaultBookmarkContainerKey());
  if (containerValue.typeId() != QMetaType::QVariantMap) return;
  const QVariantMap container = containerValue.toMap();
  const QVariant generation = container.value(defaultBookmarkGenerationKey());
  if (AEAnnotationSidecar_isNumber(generation) && generation.toLongLong() >= 0)
    m_generation = generation.toULongLong();
  const QVariant revision = container.value(defaultWrapperRevisionKey());
  QVariant list;
  if (revision.isValid()) {
    if (!AEAnnotationSidecar_isString(revision)) return;
    if (AEAnnotationSidecar_versionNumber(kAEAnnotationVersionCurrent) < AEAnnotationSidecar_versionNumber(revision.toString())) {
      QVLog(QStringLiteral("Can't consume sidecar. Wrapper-Revision too high. Wrapper-Revision {%@} Annotation-Current {%@}"),
            revision.toString(), kAEAnnotationVersionCurrent);
      return;
    }
    list = container.value(revision.toString());
  } else {
    list = container.value(legacyBookmarkKey());
  }
  if (list.typeId() == QMetaType::QVariantList) m_bookmarks = list.toList();
}

bool AEAnnotationSidecarConsumer::isAcceptableEntry(const QVariant &value) {
  if (value.typeId() != QMetaType::QVariantMap) return false;
  const QVariantMap entry = value.toMap();
  const auto isString = [](const QVariant &v) { return AEAnnotationSidecar_isString(v); };
  const auto isNumber = [](const QVariant &v) { return AEAnnotationSidecar_isNumber(v); };
  if (!AEAnnotationSidecar_fieldIs(entry, "serverSyncUniqueId", isString) ||
      !AEAnnotationSidecar_fieldIs(entry, "annotationUuid", isString) ||
      !AEAnnotationSidecar_fieldIs(entry, "bookDatabaseKey", isString) ||
      !AEAnnotationSidecar_fieldIs(entry, "annotationAssetID", isString) ||
      !AEAnnotationSidecar_fieldIs(entry, "lastModification", isNumber) ||
      !AEAnnotationSidecar_fieldIs(entry, "annotationModificationDate", isNumber) ||
      !AEAnnotationSidecar_fieldIs(entry, "deletedFlag", isNumber) ||
      !AEAnnotationSidecar_fieldIs(entry, "annotationDeleted", isNumber) ||
      !AEAnnotationSidecar_fieldIs(entry, "annotationType", isNumber) ||
      !AEAnnotationSidecar_fieldIs(entry, "type", isNumber) ||
      !AEAnnotationSidecar_fieldIs(entry, "futureProofing3", isString) ||
      !AEAnnotationSidecar_fieldIs(entry, "annotationCreatorIdentifier", isString))
    return false;
  return AEAnnotation::isValidForDeserialization(entry);
}

QStringList AEAnnotationSidecarConsumer::annotationUuidsFromDictionaryRepresentations(const QVariantList &entries) {
  QStringList uuids;
  for (const QVariant &entry : entries) {
    const QString uuid = AEAnnotation::annotationUuidFromDictionaryRepresentation(entry.toMap());
    uuids << (uuid.isNull() ? QStringLiteral("") : uuid);
  }
  return uuids;
}

std::vector<std::uint64_t>
AEAnnotationSidecarConsumer::modificationDatesFromDictionaryRepresentations(const QVariantList &entries) {
  std::vector<std::uint64_t> dates;
  for (const QVariant &entry : entries)
    dates.push_back(AEAnnotation::lastModificationFromDictionaryRepresentation(entry.toMap()));
  return dates;
}

bool AEAnnotationSidecarConsumer::acknowledgeMergingAnnotationsWithAssetVersionMismatch(
    const QString &assetVersion, const QString &assetID, const AEAnnotationProviderPtr &provider) {
  const QString key = assetVersion.isEmpty() ? assetID : assetID + QStringLiteral(":%1").arg(assetVersion);
  if (m_acknowledgedMismatchingAssetIDs.contains(key)) return true;
  const bool answer = provider && provider->acknowledgeMergingAnnotationsWithAssetVersionMismatch(assetVersion, assetID);
  if (answer) m_acknowledgedMismatchingAssetIDs.insert(key);
  return answer;
}

void AEAnnotationSidecarConsumer::mergeIntoAnnotationProvider(const AEAnnotationProviderPtr &provider,
                                                              const std::function<void()> &completion) {
  m_generation.reset();
  m_bookmarks.clear();
  m_acknowledgedMismatchingAssetIDs.clear();
  if (provider && !m_filePath.isEmpty()) {
    read();
    // Entries are the reader's: only those of the right shape with a uuid count, each uuid once
    // with its newest entry.
    QMap<QString, QVariantMap> entries;
    QStringList order;
    for (const QVariant &value : m_bookmarks) {
      if (!isAcceptableEntry(value)) continue;
      const QVariantMap entry = value.toMap();
      const QString uuid = AEAnnotation::annotationUuidFromDictionaryRepresentation(entry);
      if (uuid.isEmpty()) continue;
      const auto it = entries.find(uuid);
      if (it == entries.end()) {
        entries.insert(uuid, entry);
        order << uuid;
      } else if (AEAnnotation::lastModificationFromDictionaryRepresentation(entry) >
                 AEAnnotation::lastModificationFromDictionaryRepresentation(*it)) {
        *it = entry;
      }
    }
    if (!order.isEmpty()) {
      if (const auto moc = provider->newManagedObjectContext()) {
        const auto stored = AEAnnotation::dictionaryResultsForAssetsWithPredicate(
            NSPredicate::predicateWithFormat(QStringLiteral("%K IN %@"), QStringLiteral("annotationUuid"), order),
            {QStringLiteral("annotationModificationDate"), QStringLiteral("annotationDeleted"),
             QStringLiteral("annotationUuid")},
            moc);
        QHash<QString, QVariantMap> byUuid;
        for (const QVariantMap &row : stored)
          byUuid.insert(row.value(QStringLiteral("annotationUuid")).toString(), row);
        QStringList inserts, updates;
        for (const QString &uuid : order) {
          const auto it = byUuid.constFind(uuid);
          if (it == byUuid.constEnd()) {
            inserts << uuid;
            continue;
          }
          if (it->value(QStringLiteral("annotationDeleted")).toBool()) continue;
          const auto date = AEAnnotationSidecar_date(it->value(QStringLiteral("annotationModificationDate")));
          if (!date || AEAnnotationSidecar_unixSeconds(date) <
                           AEAnnotation::lastModificationFromDictionaryRepresentation(entries.value(uuid)))
            updates << uuid;
        }
        // Asset versions of what is updated are acknowledged; the answer does not change the merge.
        QMap<QString, QSet<QString>> versions;
        for (const QString &uuid : updates) {
          const QVariantMap &entry = entries[uuid];
          const QString assetID = AEAnnotation::annotationAssetIDFromDictionaryRepresentation(entry);
          const QString assetVersion = entry.value(QStringLiteral("futureProofing3")).toString();
          if (!assetID.isEmpty() && !assetVersion.isEmpty()) versions[assetID].insert(assetVersion);
        }
        for (auto it = versions.cbegin(); it != versions.cend(); ++it)
          for (const QString &version : *it)
            (void)acknowledgeMergingAnnotationsWithAssetVersionMismatch(version, it.key(), provider);

        int batch = 0;
        const auto step = [&] {
          if (++batch % AEAnnotationSidecar_batchSize == 0 && !provider->saveManagedObjectContext(moc))
            QVLog(QStringLiteral("Could not save a batch of the sidecar merge"));
        };
        const auto finish = [&] {
          if (moc->hasChanges() && !provider->saveManagedObjectContext(moc))
            QVLog(QStringLiteral("Could not save the sidecar merge"));
          moc->reset();
        };
        for (const QString &uuid : inserts) {
          const auto annotation = QV::newByClass<AEAnnotation>(moc);
          annotation->deserializeFromDictionary(entries.value(uuid), true);
          step();
        }
        if (!inserts.isEmpty()) finish();
        if (!updates.isEmpty()) {
          batch = 0;
          for (const auto &annotation : AEAnnotation::annotationsForPredicate(
                   NSPredicate::predicateWithFormat(QStringLiteral("%K IN %@"), QStringLiteral("annotationUuid"), updates),
                   moc)) {
            annotation->deserializeFromDictionary(entries.value(annotation->annotationUuid()), true);
            step();
          }
          finish();
        }
        finish();
      }
    }
    if (!m_bookmarks.isEmpty()) cacheGeneration();
    cacheTimestamp();
  }
  m_bookmarks.clear();
  if (completion) completion();
}
