// The annotation's dictionary forms (modern and the reader's legacy record), their readers, the
// merge of server dictionaries by modification time and the bulk exports from the store.

#include "AssetsEngine/AEAnnotation.h"

#include "AssetsEngine/QVUserDataCull.h"
#include "Categories/NSData+QVAdditions.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSString.h"

#include <QHash>

#include <cmath>
#include <zlib.h>

namespace {

const QString AEAnnotationSerialization_kBookDatabaseKey = QStringLiteral("bookDatabaseKey");
const QString AEAnnotationSerialization_kServerUuid = QStringLiteral("serverSyncUniqueId");
const QString AEAnnotationSerialization_kLastModification = QStringLiteral("lastModification");
const QString AEAnnotationSerialization_kLastUserModification = QStringLiteral("lastUserModification");
const QString AEAnnotationSerialization_kDeletedFlag = QStringLiteral("deletedFlag");
constexpr qsizetype AEAnnotationSerialization_kTextLimit = 5000;
// Seconds from 1970-01-01 to 2001-01-01.
constexpr double AEAnnotationSerialization_kEpochOffset = 978307200.0;

bool AEAnnotationSerialization_has(const QVariantMap &dictionary, const QString &key) {
  auto it = dictionary.constFind(key);
  return it != dictionary.constEnd() && !NSNull::isNilOrNull(*it);
}

QString AEAnnotationSerialization_string(const QVariantMap &dictionary, const QString &key) {
  return AEAnnotationSerialization_has(dictionary, key) ? dictionary.value(key).toString() : QString();
}

// Whole seconds since 1970, fractions cut off; 0 before 1970.
std::uint64_t AEAnnotationSerialization_unixSeconds(const NSDate &date) {
  const double seconds = date.timeIntervalSince1970();
  return seconds > 0 ? std::uint64_t(std::floor(seconds)) : 0;
}

QVariant AEAnnotationSerialization_unixValue(const std::optional<NSDate> &date) {
  return date ? QVariant::fromValue(qulonglong(AEAnnotationSerialization_unixSeconds(*date))) : QVariant();
}

NSDate AEAnnotationSerialization_dateFromUnix(const QVariant &value) {
  return NSDate::dateWithTimeIntervalSince1970(double(value.toLongLong()));
}

bool AEAnnotationSerialization_stored(const AEAnnotation &annotation, const QString &key) {
  return !NSNull::isNilOrNull(annotation.valueForKey(key));
}

} // namespace

// The key lists are read for every dictionary a merge or an export handles: made once.
QStringList AEAnnotation::requiredKeysForDictionaryRepresentation() {
  static const QStringList keys{QStringLiteral("annotationUuid"),
                                QStringLiteral("annotationAssetID"),
                                QStringLiteral("annotationCreatorIdentifier"),
                                QStringLiteral("annotationDeleted"),
                                QStringLiteral("annotationType"),
                                QStringLiteral("annotationNote"),
                                QStringLiteral("plLocationRangeStart")};
  return keys;
}

QStringList AEAnnotation::dateKeysForDictionaryRepresentation() {
  static const QStringList keys{QStringLiteral("annotationCreationDate"), QStringLiteral("annotationModificationDate")};
  return keys;
}

QStringList AEAnnotation::optionalKeysForDictionaryRepresentation() {
  static const QStringList keys = [] {
    QStringList keys{QStringLiteral("annotationLocation"),
                     QStringLiteral("annotationRepresentativeText"),
                     QStringLiteral("annotationSelectedText"),
                     QStringLiteral("annotationStyle"),
                     QStringLiteral("annotationIsUnderline"),
                     QStringLiteral("plLocationRangeEnd"),
                     QStringLiteral("plAbsolutePhysicalLocation"),
                     QStringLiteral("plStorageUUID"),
                     QStringLiteral("plUserData")};
    for (int slot = 1; slot <= 12; ++slot)
      keys << QStringLiteral("futureProofing%1").arg(slot);
    return keys;
  }();
  return keys;
}

QString AEAnnotation::optimizedSelectedTextForSerialization(const QString &text) {
  return text.size() > AEAnnotationSerialization_kTextLimit ? text.left(AEAnnotationSerialization_kTextLimit) : text;
}

QString AEAnnotation::optimizedRepresentativeTextForSerialization(const QString &text, const QString &selectedText) {
  if (text.size() > AEAnnotationSerialization_kTextLimit || text == selectedText) return QString();
  return text;
}

// ---- modern form

QVariantMap AEAnnotation::aeAnnotationDictionaryRepresentation() const {
  QVariantMap dictionary;
  for (const QString &key : requiredKeysForDictionaryRepresentation()) {
    if (!AEAnnotationSerialization_stored(*this, key)) continue;
    if (key == QLatin1String("annotationDeleted"))
      dictionary.insert(key, isAnnotationDeleted());
    else if (key == QLatin1String("annotationType"))
      dictionary.insert(key, annotationType());
    else
      dictionary.insert(key, valueForKey(key));
  }
  if (auto created = annotationCreationDate())
    dictionary.insert(QStringLiteral("annotationCreationDate"), AEAnnotationSerialization_unixValue(created));
  if (auto modified = annotationModificationDate())
    dictionary.insert(QStringLiteral("annotationModificationDate"), AEAnnotationSerialization_unixValue(modified));
  if (isAnnotationDeleted()) return dictionary;
  for (const QString &key : optionalKeysForDictionaryRepresentation()) {
    if (key == QLatin1String("annotationStyle")) {
      if (AEAnnotationSerialization_stored(*this, key) || annotationIsUnderline())
        dictionary.insert(key, annotationStyle());
      continue;
    }
    if (AEAnnotationSerialization_stored(*this, key)) dictionary.insert(key, valueForKey(key));
  }
  return dictionary;
}

void AEAnnotation::aeAnnotationDeserializeFromDictionary(const QVariantMap &dictionary, bool) {
  const bool hadUserDate = userModificationDate().has_value();
  for (const QString &key : requiredKeysForDictionaryRepresentation())
    if (AEAnnotationSerialization_has(dictionary, key)) setAnnotationValueForKey(dictionary.value(key), key);
  if (!isAnnotationDeleted())
    for (const QString &key : optionalKeysForDictionaryRepresentation())
      if (AEAnnotationSerialization_has(dictionary, key)) setAnnotationValueForKey(dictionary.value(key), key);
  for (const QString &key : dateKeysForDictionaryRepresentation())
    if (AEAnnotationSerialization_has(dictionary, key))
      setAnnotationValueForKey(QVariant::fromValue(AEAnnotationSerialization_dateFromUnix(dictionary.value(key))), key);
  if (hadUserDate) {
    const QString userKey = QStringLiteral("futureProofing6");
    if (dictionary.contains(userKey)) {
      const QString text = AEAnnotationSerialization_string(dictionary, userKey);
      if (!text.isEmpty())
        setUserModificationDate(NSDate::dateWithTimeIntervalSinceReferenceDate(NSString::doubleValue(text)));
    } else if (AEAnnotationSerialization_has(dictionary, QStringLiteral("annotationModificationDate"))) {
      setUserModificationDate(
          AEAnnotationSerialization_dateFromUnix(dictionary.value(QStringLiteral("annotationModificationDate"))));
    }
  } else {
    setUserModificationDate(annotationModificationDate());
  }
}

// ---- legacy form

NSInteger AEAnnotation::annotationStyleFromBookmarkColor(NSInteger color) {
  return color >= 1 && color <= 5 ? color : 0;
}
NSInteger AEAnnotation::bookmarkColorFromAnnotationStyle(NSInteger style) {
  return style >= 1 && style <= 5 ? style : 0;
}

NSInteger AEAnnotation::annotationTypeFromBookmarkType(NSInteger bookmarkType) {
  switch (bookmarkType) {
  case 1: return 3;
  case 2: return 1;
  case 3: return 2;
  default: return 0;
  }
}

NSInteger AEAnnotation::bookmarkTypeFromAnnotationType(NSInteger annotationType) {
  switch (annotationType) {
  case 1: return 2;
  case 2: return 3;
  case 3: return 1;
  default: return 0;
  }
}

QVariantMap AEAnnotation::Paginet_dictionaryRepresentation() {
  QVariantMap dictionary;
  if (!annotationAssetID().isNull()) dictionary.insert(AEAnnotationSerialization_kBookDatabaseKey, annotationAssetID());
  if (auto created = annotationCreationDate())
    dictionary.insert(QStringLiteral("date"), AEAnnotationSerialization_unixValue(created));
  // Filling in what the record needs must not look like an edit: no date moves here.
  if (!AEAnnotationSerialization_stored(*this, QStringLiteral("plLocationRangeStart")))
    setStored(qlonglong(0), QStringLiteral("plLocationRangeStart"));
  dictionary.insert(QStringLiteral("ordinal"), plLocationRangeStart());
  dictionary.insert(QStringLiteral("type"), bookmarkTypeFromAnnotationType(annotationType()));
  if (!annotationModificationDate() && annotationCreationDate())
    setAnnotationModificationDate(annotationCreationDate());
  if (auto modified = annotationModificationDate())
    dictionary.insert(AEAnnotationSerialization_kLastModification, AEAnnotationSerialization_unixValue(modified));
  if (auto user = userModificationDate())
    dictionary.insert(AEAnnotationSerialization_kLastUserModification, AEAnnotationSerialization_unixValue(user));
  if (!isAnnotationDeleted()) {
    dictionary.insert(QStringLiteral("highlightColor"), bookmarkColorFromAnnotationStyle(annotationStyle()));
    dictionary.insert(QStringLiteral("annotationIsUnderline"), annotationIsUnderline());
    if (!plUserData().isNull()) dictionary.insert(QStringLiteral("locationBPlist"), plUserData());
    const QString selected = annotationSelectedText();
    const QString shortened = optimizedSelectedTextForSerialization(selected);
    if (!selected.isNull()) dictionary.insert(QStringLiteral("text"), shortened);
    QString context = optimizedRepresentativeTextForSerialization(annotationRepresentativeText(), shortened);
    if (context.isNull() && annotationType() == 2) context = QStringLiteral("");
    if (!context.isNull()) dictionary.insert(QStringLiteral("textualContext"), context);
  }
  dictionary.insert(AEAnnotationSerialization_kDeletedFlag, isAnnotationDeleted());
  dictionary.insert(AEAnnotationSerialization_kServerUuid, validateAnnotationUuid());
  if (!annotationNote().isNull()) dictionary.insert(QStringLiteral("annotation"), annotationNote());
  return dictionary;
}

QVariant AEAnnotation::preferredDeserializedLocationDataFromDictionary(const QVariantMap &dictionary, bool) const {
  return dictionary.value(QStringLiteral("locationBPlist"));
}

void AEAnnotation::Paginet_deserializeFromDictionary(const QVariantMap &dictionary, bool trustedSource) {
  const bool hadUserDate = userModificationDate().has_value();
  if (AEAnnotationSerialization_has(dictionary, AEAnnotationSerialization_kBookDatabaseKey))
    setAnnotationAssetID(dictionary.value(AEAnnotationSerialization_kBookDatabaseKey).toString());
  if (AEAnnotationSerialization_has(dictionary, QStringLiteral("highlightColor")))
    setAnnotationStyle(
        annotationStyleFromBookmarkColor(dictionary.value(QStringLiteral("highlightColor")).toLongLong()));
  if (AEAnnotationSerialization_has(dictionary, QStringLiteral("annotationIsUnderline")))
    setAnnotationIsUnderline(dictionary.value(QStringLiteral("annotationIsUnderline")).toBool());
  setAnnotationCreationDate(AEAnnotationSerialization_has(dictionary, QStringLiteral("date"))
                                ? AEAnnotationSerialization_dateFromUnix(dictionary.value(QStringLiteral("date")))
                                : NSDate::dateWithTimeIntervalSince1970(0));
  const QVariant location = preferredDeserializedLocationDataFromDictionary(dictionary, trustedSource);
  if (!NSNull::isNilOrNull(location)) setPlUserData(location.toByteArray());
  if (AEAnnotationSerialization_has(dictionary, QStringLiteral("ordinal")))
    setPlLocationRangeStart(dictionary.value(QStringLiteral("ordinal")));
  if (AEAnnotationSerialization_has(dictionary, QStringLiteral("text")))
    setAnnotationSelectedText(dictionary.value(QStringLiteral("text")).toString());
  const QString context = AEAnnotationSerialization_string(dictionary, QStringLiteral("textualContext"));
  setAnnotationRepresentativeText(context.isEmpty() ? QString() : context);
  if (AEAnnotationSerialization_has(dictionary, QStringLiteral("type")))
    setAnnotationType(annotationTypeFromBookmarkType(dictionary.value(QStringLiteral("type")).toLongLong()));
  if (annotationStyle() == 0 && !annotationIsUnderline() && annotationType() == 2) setAnnotationIsUnderline(true);
  if (annotationType() == 0)
    setAnnotationType(!annotationSelectedText().isEmpty() || !annotationRepresentativeText().isEmpty() ? 2 : 3);
  if (AEAnnotationSerialization_has(dictionary, AEAnnotationSerialization_kDeletedFlag))
    setAnnotationDeleted(dictionary.value(AEAnnotationSerialization_kDeletedFlag).toBool());
  if (AEAnnotationSerialization_has(dictionary, QStringLiteral("annotation")))
    setAnnotationNote(dictionary.value(QStringLiteral("annotation")).toString());
  if (AEAnnotationSerialization_has(dictionary, AEAnnotationSerialization_kServerUuid))
    setAnnotationUuid(dictionary.value(AEAnnotationSerialization_kServerUuid).toString());
  validateAnnotationUuid();
  if (AEAnnotationSerialization_has(dictionary, AEAnnotationSerialization_kLastModification))
    setAnnotationModificationDate(
        AEAnnotationSerialization_dateFromUnix(dictionary.value(AEAnnotationSerialization_kLastModification)));
  if (!hadUserDate)
    setUserModificationDate(annotationModificationDate());
  else if (AEAnnotationSerialization_has(dictionary, AEAnnotationSerialization_kLastUserModification))
    setUserModificationDate(
        AEAnnotationSerialization_dateFromUnix(dictionary.value(AEAnnotationSerialization_kLastUserModification)));
  else if (AEAnnotationSerialization_has(dictionary, AEAnnotationSerialization_kLastModification))
    setUserModificationDate(
        AEAnnotationSerialization_dateFromUnix(dictionary.value(AEAnnotationSerialization_kLastModification)));
}

void AEAnnotation::deserializeFromDictionary(const QVariantMap &dictionary, bool trustedSource) {
  QString creator = AEAnnotationSerialization_string(dictionary, QStringLiteral("annotationCreatorIdentifier"));
  if (creator.isEmpty()) creator = kAEAnnotationCreatorIdentifierPaginet;
  if (isPGBookmarkCreatorIdentifier(creator) &&
      !AEAnnotationSerialization_string(dictionary, AEAnnotationSerialization_kBookDatabaseKey).isEmpty()) {
    Paginet_deserializeFromDictionary(dictionary, trustedSource);
    creator = kAEAnnotationCreatorIdentifierPaginet;
  } else {
    aeAnnotationDeserializeFromDictionary(dictionary, trustedSource);
  }
  if (annotationCreatorIdentifier() != creator) setAnnotationCreatorIdentifier(creator);
}

bool AEAnnotation::isValidForSerialization() const {
  if (!isAnnotationDeleted()) return true;
  auto modified = annotationModificationDate();
  return QVUserDataCull::isTimestampNewerThanMaxDeletedAge(modified ? AEAnnotationSerialization_unixSeconds(*modified)
                                                                    : 0);
}

bool AEAnnotation::usesLegacySerializationMethod() const {
  if (!isPGBookmarkCreatorIdentifier(annotationCreatorIdentifier())) return false;
  const QString version = annotationVersion();
  return version.isEmpty() || version.toDouble() < 3.0;
}

QString AEAnnotation::validateAnnotationUuid() {
  const QString uuid = annotationUuid();
  if (!uuid.isEmpty()) return uuid;
  QString made;
  if (annotationType() == 3) {
    made = QStringLiteral("Reading Location");
  } else {
    const QByteArray data = plUserData();
    const uLong crc =
        data.isEmpty() ? 0 : crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
    auto created = annotationCreationDate();
    const auto seconds = std::int32_t(created ? std::int64_t(std::floor(created->timeIntervalSince1970())) : 0);
    made = QString::asprintf("%d-crc32(%08lx)", seconds, static_cast<unsigned long>(crc));
  }
  setAnnotationUuid(made);
  return made;
}

std::vector<QVariantMap> AEAnnotation::dictionaryRepresentationsForAnnotations(const AEAnnotationArray &annotations) {
  std::vector<QVariantMap> result;
  for (auto &annotation : annotations)
    if (annotation && annotation->isValidForSerialization())
      result.push_back(annotation->aeAnnotationDictionaryRepresentation());
  return result;
}

// ---- field readers

QString AEAnnotation::annotationUuidFromDictionaryRepresentation(const QVariantMap &dictionary) {
  const QString legacy = AEAnnotationSerialization_string(dictionary, AEAnnotationSerialization_kServerUuid);
  return legacy.isEmpty() ? AEAnnotationSerialization_string(dictionary, QStringLiteral("annotationUuid")) : legacy;
}

QString AEAnnotation::annotationAssetIDFromDictionaryRepresentation(const QVariantMap &dictionary) {
  const QString legacy = AEAnnotationSerialization_string(dictionary, AEAnnotationSerialization_kBookDatabaseKey);
  return legacy.isEmpty() ? AEAnnotationSerialization_string(dictionary, QStringLiteral("annotationAssetID")) : legacy;
}

std::uint64_t AEAnnotation::lastModificationFromDictionaryRepresentation(const QVariantMap &dictionary) {
  QVariant value = dictionary.value(AEAnnotationSerialization_kLastModification);
  if (NSNull::isNilOrNull(value)) value = dictionary.value(QStringLiteral("annotationModificationDate"));
  if (NSNull::isNilOrNull(value)) return 0;
  const qlonglong seconds = value.toLongLong();
  return seconds > 0 ? std::uint64_t(seconds) : 0;
}

bool AEAnnotation::deletedFlagFromDictionaryRepresentation(const QVariantMap &dictionary) {
  if (AEAnnotationSerialization_has(dictionary, AEAnnotationSerialization_kDeletedFlag))
    return dictionary.value(AEAnnotationSerialization_kDeletedFlag).toBool();
  return dictionary.value(QStringLiteral("annotationDeleted")).toBool();
}

QString AEAnnotation::annotationCreatorIdentifierFromDictionaryRepresentation(const QVariantMap &dictionary) {
  const QString creator = AEAnnotationSerialization_string(dictionary, QStringLiteral("annotationCreatorIdentifier"));
  return creator.isEmpty() ? kAEAnnotationCreatorIdentifierPaginet : creator;
}

NSInteger AEAnnotation::annotationTypeFromDictionaryRepresentation(const QVariantMap &dictionary) {
  if (AEAnnotationSerialization_has(dictionary, QStringLiteral("type")))
    return annotationTypeFromBookmarkType(dictionary.value(QStringLiteral("type")).toLongLong());
  return dictionary.value(QStringLiteral("annotationType")).toLongLong();
}

bool AEAnnotation::isValidForDeserialization(const QVariantMap &dictionary) {
  if (!deletedFlagFromDictionaryRepresentation(dictionary)) return true;
  return QVUserDataCull::isTimestampNewerThanMaxDeletedAge(lastModificationFromDictionaryRepresentation(dictionary));
}

// ---- merge

namespace {

// The merge of one pair; `made` receives the row inserted for a dictionary without local copy.
bool AEAnnotationSerialization_merge(const AEAnnotationPtr &local, const QVariantMap &server,
                                     const NSManagedObjectContextPtr &moc, AEAnnotationPtr *made) {
  const std::uint64_t serverTime = AEAnnotation::lastModificationFromDictionaryRepresentation(server);
  std::uint64_t localTime = 0;
  if (local)
    if (auto modified = local->annotationModificationDate())
      localTime = AEAnnotationSerialization_unixSeconds(*modified);
  if (serverTime < localTime) return true;
  if (serverTime == localTime) return false;
  AEAnnotationPtr target = local;
  if (!target) {
    target = AEAnnotation::insertAnnotationWithAssetID(
        AEAnnotation::annotationAssetIDFromDictionaryRepresentation(server),
        AEAnnotation::annotationCreatorIdentifierFromDictionaryRepresentation(server), QString(), moc);
    if (!target) return false;
    if (made) *made = target;
  }
  target->deserializeFromDictionary(server, false);
  return false;
}

} // namespace

bool AEAnnotation::mergeAnnotation(const AEAnnotationPtr &local, const QVariantMap &serverAnnotation,
                                   const NSManagedObjectContextPtr &moc) {
  return AEAnnotationSerialization_merge(local, serverAnnotation, moc, nullptr);
}

bool AEAnnotation::mergeServerAnnotations(const QVariantList &serverAnnotations, const QString &assetID,
                                          const NSManagedObjectContextPtr &moc) {
  QHash<QString, AEAnnotationPtr> byUuid;
  for (auto &annotation : annotationsForAssetID(assetID, true, moc))
    byUuid.insert(annotation->annotationUuid(), annotation);
  bool localWasNewer = false;
  for (const QVariant &item : serverAnnotations) {
    const QVariantMap server = item.toMap();
    if (!isValidForDeserialization(server)) continue;
    const bool global = annotationTypeFromDictionaryRepresentation(server) == 3;
    const QString uuid = annotationUuidFromDictionaryRepresentation(server);
    AEAnnotationPtr local = global ? globalAnnotationForAssetID(assetID, moc) : byUuid.value(uuid);
    AEAnnotationPtr made;
    if (AEAnnotationSerialization_merge(local, server, moc, &made)) localWasNewer = true;
    // A second dictionary with the same UUID meets the row the first one made, not a new one.
    if (made && !global) byUuid.insert(made->annotationUuid(), made);
  }
  return localWasNewer;
}

// ---- bulk exports

std::vector<QVariantMap> AEAnnotation::dictionaryResultsForAnnotationsWithPredicate(
    const NSPredicatePtr &predicate, const QStringList &properties, const QVariantMap &propertyNamesMap,
    const NSManagedObjectContextPtr &moc) {
  if (!moc) return {};
  auto model = managedObjectModel();
  const NSEntityDescription *entity = model->entityForName(entityName);
  const QStringList dateKeys = dateKeysForDictionaryRepresentation();
  std::vector<NSFetchProperty> fetched;
  for (const QString &key : properties) {
    const QVariant mapped = propertyNamesMap.value(key);
    if (dateKeys.contains(key)) {
      const QString name = mapped.metaType() == QMetaType::fromType<QString>() ? mapped.toString() : key;
      fetched.emplace_back(NSExpressionDescription::make(
          name,
          NSExpression::expressionForFunction(QStringLiteral("add:to:"), {NSExpression::expressionForKeyPath(key),
                                                                          NSExpression::expressionForConstantValue(
                                                                              AEAnnotationSerialization_kEpochOffset)}),
          NSInteger64AttributeType));
      continue;
    }
    const auto *attribute = entity->attributeNamed(key);
    const NSAttributeType type = attribute ? attribute->attributeType() : NSUndefinedAttributeType;
    if (!mapped.isValid()) {
      fetched.emplace_back(key);
    } else if (NSNull::isNull(mapped)) {
      continue;
    } else if (mapped.metaType() == QMetaType::fromType<QString>()) {
      fetched.emplace_back(
          NSExpressionDescription::make(mapped.toString(), NSExpression::expressionForKeyPath(key), type));
    } else if (mapped.metaType() == QMetaType::fromType<NSExpressionDescriptionPtr>()) {
      auto description = mapped.value<NSExpressionDescriptionPtr>();
      if (description && description->expressionResultType() == NSUndefinedAttributeType)
        description->setExpressionResultType(type);
      if (description) fetched.emplace_back(description);
    }
  }
  auto request = NSFetchRequest::fetchRequestWithEntityName(entityName);
  request->setResultType(NSDictionaryResultType);
  request->setPropertiesToFetch(fetched);
  request->setPredicate(predicate);
  NSErrorPtr error;
  auto rows = moc->executeFetchRequestForDictionaries(request, &error);
  if (error) QV::logRecursively(error);
  return rows;
}

std::vector<QVariantMap> AEAnnotation::_dictionaryRepresentationForAnnotationsMatchingPredicate(
    const NSPredicatePtr &predicate, const QVariantMap &map, const NSManagedObjectContextPtr &moc) {
  const QStringList live = dateKeysForDictionaryRepresentation() + requiredKeysForDictionaryRepresentation() +
                           optionalKeysForDictionaryRepresentation();
  const QStringList tombstone = dateKeysForDictionaryRepresentation() + requiredKeysForDictionaryRepresentation();
  auto notDeleted = NSPredicate::predicateWithFormat(QStringLiteral("annotationDeleted == 0"));
  auto result = dictionaryResultsForAnnotationsWithPredicate(
      predicate ? NSCompoundPredicate::andPredicateWithSubpredicates({notDeleted, predicate}) : notDeleted, live, map,
      moc);
  const NSDate oldest = NSDate::dateWithTimeIntervalSinceNow(-double(QVUserDataCull::maxDeletedAge()));
  auto recentTombstones =
      NSPredicate::predicateWithFormat(QStringLiteral("%K == YES && %K > %@"), QStringLiteral("annotationDeleted"),
                                       QStringLiteral("annotationModificationDate"), oldest);
  auto tombstones = dictionaryResultsForAnnotationsWithPredicate(
      predicate ? NSCompoundPredicate::andPredicateWithSubpredicates({recentTombstones, predicate}) : recentTombstones,
      tombstone, map, moc);
  result.insert(result.end(), tombstones.begin(), tombstones.end());
  return result;
}

std::vector<QVariantMap>
AEAnnotation::modernDictionaryRepresentationForAnnotationsMatchingPredicate(const NSPredicatePtr &predicate,
                                                                            const NSManagedObjectContextPtr &moc) {
  return _dictionaryRepresentationForAnnotationsMatchingPredicate(predicate, {}, moc);
}

std::vector<QVariantMap>
AEAnnotation::compatibleDictionaryRepresentationForAnnotationsMatchingPredicate(const NSPredicatePtr &predicate,
                                                                                const NSManagedObjectContextPtr &moc) {
  const QString creator = QStringLiteral("annotationCreatorIdentifier");
  const QString version = QStringLiteral("futureProofing2");
  auto legacyRows =
      NSPredicate::predicateWithFormat(QStringLiteral("(%K == nil || %K == %@ || %K == %@) && (%K <= %@ || %K == nil)"),
                                       creator, creator, kAEAnnotationCreatorIdentifierPaginet, creator,
                                       QStringLiteral("com.zelvar.Paginet"), version, kAEAnnotationVersion2, version);
  auto modernRows =
      NSPredicate::predicateWithFormat(QStringLiteral("(%K != nil && %K != %@ && %K != %@) || %K > %@"), creator,
                                       creator, kAEAnnotationCreatorIdentifierPaginet, creator,
                                       QStringLiteral("com.zelvar.Paginet"), version, kAEAnnotationVersion2);
  // The reader's bookmark type: ((type + 3) mod 3) + 1, written as type + 1 - 3 * (type / 3) in
  // integer arithmetic.
  auto typeKey = NSExpression::expressionForKeyPath(QStringLiteral("annotationType"));
  auto three = NSExpression::expressionForConstantValue(3);
  auto bookmarkType = NSExpression::expressionForFunction(
      QStringLiteral("from:subtract:"),
      {NSExpression::expressionForFunction(QStringLiteral("add:to:"),
                                           {typeKey, NSExpression::expressionForConstantValue(1)}),
       NSExpression::expressionForFunction(
           QStringLiteral("multiply:by:"),
           {three, NSExpression::expressionForFunction(QStringLiteral("divide:by:"), {typeKey, three})})});
  QVariantMap legacyMap{
      {QStringLiteral("annotationAssetID"), QStringLiteral("bookDatabaseKey")},
      {QStringLiteral("annotationCreationDate"), QStringLiteral("date")},
      {QStringLiteral("annotationModificationDate"), QStringLiteral("lastModification")},
      {QStringLiteral("annotationDeleted"), QStringLiteral("deletedFlag")},
      {QStringLiteral("annotationStyle"), QStringLiteral("highlightColor")},
      {QStringLiteral("plLocationRangeStart"), QStringLiteral("ordinal")},
      {QStringLiteral("annotationUuid"), QStringLiteral("serverSyncUniqueId")},
      {QStringLiteral("annotationSelectedText"), QStringLiteral("text")},
      {QStringLiteral("annotationRepresentativeText"), QStringLiteral("textualContext")},
      {QStringLiteral("annotationNote"), QStringLiteral("annotation")},
      {QStringLiteral("plUserData"), QStringLiteral("locationBPlist")},
      {QStringLiteral("annotationType"), QVariant::fromValue(NSExpressionDescription::make(
                                             QStringLiteral("type"), bookmarkType, NSInteger32AttributeType))},
      {QStringLiteral("annotationCreatorIdentifier"), NSNull::null()},
      {QStringLiteral("plAbsolutePhysicalLocation"), NSNull::null()},
      {QStringLiteral("plLocationRangeEnd"), NSNull::null()},
  };
  for (int slot = 1; slot <= 12; ++slot)
    legacyMap.insert(QStringLiteral("futureProofing%1").arg(slot), NSNull::null());
  auto legacy = _dictionaryRepresentationForAnnotationsMatchingPredicate(
      predicate ? NSCompoundPredicate::andPredicateWithSubpredicates({legacyRows, predicate}) : legacyRows, legacyMap,
      moc);
  auto modern = _dictionaryRepresentationForAnnotationsMatchingPredicate(
      predicate ? NSCompoundPredicate::andPredicateWithSubpredicates({modernRows, predicate}) : modernRows, {}, moc);
  legacy.insert(legacy.end(), modern.begin(), modern.end());
  return legacy;
}
