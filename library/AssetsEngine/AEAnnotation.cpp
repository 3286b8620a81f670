#include "AssetsEngine/AEAnnotation.h"

#include "Categories/NSData+QVAdditions.h"
#include "Database/NSManagedObjectContext+QVAdditions.h"
#include "Foundation/NSNull.h"
#include "Logging/QVLogger.h"
#include "Text/NSString+QVAdditions.h"

#include <cmath>

namespace {

const QString AEAnnotation_kAssetID = QStringLiteral("annotationAssetID");
const QString AEAnnotation_kCreator = QStringLiteral("annotationCreatorIdentifier");
const QString AEAnnotation_kUuid = QStringLiteral("annotationUuid");
const QString AEAnnotation_kStyle = QStringLiteral("annotationStyle");
const QString AEAnnotation_kType = QStringLiteral("annotationType");
const QString AEAnnotation_kLocation = QStringLiteral("annotationLocation");
const QString AEAnnotation_kNote = QStringLiteral("annotationNote");
const QString AEAnnotation_kRepresentative = QStringLiteral("annotationRepresentativeText");
const QString AEAnnotation_kSelected = QStringLiteral("annotationSelectedText");
const QString AEAnnotation_kCreation = QStringLiteral("annotationCreationDate");
const QString AEAnnotation_kModification = QStringLiteral("annotationModificationDate");
const QString AEAnnotation_kDeleted = QStringLiteral("annotationDeleted");
const QString AEAnnotation_kUnderline = QStringLiteral("annotationIsUnderline");
const QString AEAnnotation_kRangeStart = QStringLiteral("plLocationRangeStart");
const QString AEAnnotation_kRangeEnd = QStringLiteral("plLocationRangeEnd");
const QString AEAnnotation_kPhysical = QStringLiteral("plAbsolutePhysicalLocation");
const QString AEAnnotation_kStorageUUID = QStringLiteral("plStorageUUID");
const QString AEAnnotation_kUserData = QStringLiteral("plUserData");

// A null text is no value, not an empty one.
QVariant AEAnnotation_text(const QString &value) { return value.isNull() ? QVariant() : QVariant(value); }

// Read on every access of a slot: the names are made once.
QString AEAnnotation_slotKey(int slot) {
  static const QStringList keys = [] {
    QStringList keys;
    for (int n = 0; n <= 12; ++n)
      keys << QStringLiteral("futureProofing%1").arg(n);
    return keys;
  }();
  return slot >= 0 && slot < keys.size() ? keys[slot] : QStringLiteral("futureProofing%1").arg(slot);
}

std::optional<NSDate> AEAnnotation_date(const QVariant &value) {
  if (value.metaType() == QMetaType::fromType<NSDate>()) return value.value<NSDate>();
  return std::nullopt;
}

QVariant AEAnnotation_dateValue(const std::optional<NSDate> &date) {
  return date ? QVariant::fromValue(*date) : QVariant();
}

// The platform's range text: the first two numbers in it, 0 for a missing one.
NSRange AEAnnotation_rangeFromString(const QString &text) {
  NSUInteger values[2] = {0, 0};
  int found = 0;
  for (qsizetype i = 0; i < text.size() && found < 2; ++i) {
    if (!text[i].isDigit()) continue;
    NSUInteger value = 0;
    while (i < text.size() && text[i].isDigit())
      value = value * 10 + NSUInteger(text[i++].digitValue());
    values[found++] = value;
  }
  return NSMakeRange(values[0], values[1]);
}

bool AEAnnotation_refuse(const char *parameter) {
  QVLog(QStringLiteral("Invalid parameter not satisfying: %s"), parameter);
  return false;
}

} // namespace

NSManagedObjectModelPtr AEAnnotation::managedObjectModel() {
  static const NSManagedObjectModelPtr model = [] {
    NSManagedObjectModelBuilder builder;
    auto &e = builder.entity(entityName).className(entityName).objectClass<AEAnnotation>();
    e.attribute(AEAnnotation_kAssetID, NSStringAttributeType,
                {.optional = true, .defaultValue = QVariant(), .indexed = true})
        .attribute(AEAnnotation_kCreator, NSStringAttributeType)
        .attribute(AEAnnotation_kUuid, NSStringAttributeType,
                   {.optional = true, .defaultValue = QVariant(), .indexed = true})
        .attribute(AEAnnotation_kStyle, NSInteger32AttributeType)
        .attribute(AEAnnotation_kType, NSInteger32AttributeType)
        .attribute(AEAnnotation_kLocation, NSStringAttributeType)
        .attribute(AEAnnotation_kNote, NSStringAttributeType)
        .attribute(AEAnnotation_kRepresentative, NSStringAttributeType)
        .attribute(AEAnnotation_kSelected, NSStringAttributeType)
        .attribute(AEAnnotation_kCreation, NSDateAttributeType)
        .attribute(AEAnnotation_kModification, NSDateAttributeType)
        .attribute(AEAnnotation_kDeleted, NSBooleanAttributeType,
                   {.optional = true, .defaultValue = false, .indexed = false})
        .attribute(AEAnnotation_kUnderline, NSBooleanAttributeType,
                   {.optional = true, .defaultValue = false, .indexed = false})
        .attribute(AEAnnotation_kRangeStart, NSInteger64AttributeType)
        .attribute(AEAnnotation_kRangeEnd, NSInteger64AttributeType)
        .attribute(AEAnnotation_kPhysical, NSInteger64AttributeType)
        .attribute(AEAnnotation_kStorageUUID, NSStringAttributeType)
        .attribute(AEAnnotation_kUserData, NSBinaryDataAttributeType);
    for (int slot = 1; slot <= 12; ++slot)
      e.attribute(AEAnnotation_slotKey(slot), NSStringAttributeType);
    builder.versionIdentifier(QStringLiteral("v10312011_1727"));
    return builder.build();
  }();
  return model;
}

// ---- attributes

QString AEAnnotation::annotationAssetID() const { return storedString(AEAnnotation_kAssetID); }
void AEAnnotation::setAnnotationAssetID(const QString &value) { setStored(AEAnnotation_text(value), AEAnnotation_kAssetID); }
QString AEAnnotation::annotationCreatorIdentifier() const { return storedString(AEAnnotation_kCreator); }
void AEAnnotation::setAnnotationCreatorIdentifier(const QString &value) { setStored(AEAnnotation_text(value), AEAnnotation_kCreator); }
QString AEAnnotation::annotationUuid() const { return storedString(AEAnnotation_kUuid); }
void AEAnnotation::setAnnotationUuid(const QString &value) { setStored(AEAnnotation_text(value), AEAnnotation_kUuid); }

NSInteger AEAnnotation::annotationStyle() const {
  return annotationIsUnderline() ? 6 : valueForKey(AEAnnotation_kStyle).toLongLong();
}

void AEAnnotation::setAnnotationStyle(NSInteger style) {
  if (style == 6) {
    setStored(true, AEAnnotation_kUnderline);
    setStored(0, AEAnnotation_kStyle);
  } else {
    if (style != 0 && annotationIsUnderline()) setStored(false, AEAnnotation_kUnderline);
    setStored(int(style), AEAnnotation_kStyle);
  }
  updateAllModificationDates();
}

NSInteger AEAnnotation::annotationType() const { return valueForKey(AEAnnotation_kType).toLongLong(); }
void AEAnnotation::setAnnotationType(NSInteger type) {
  setStored(int(type), AEAnnotation_kType);
  updateAllModificationDates();
}

QString AEAnnotation::annotationLocation() const { return storedString(AEAnnotation_kLocation); }
void AEAnnotation::setAnnotationLocation(const QString &value) {
  setStored(AEAnnotation_text(value), AEAnnotation_kLocation);
  updateSystemModificationDate();
}

// The note, the highlighted text and a recording's position, for readers that know annotations by
// key (accessibility).
NS_READABLE_KEYS(AEAnnotationProtocol,
                 {"annotationNote", [](const AEAnnotationProtocol &a) { return a.annotationNote(); }},
                 {"annotationSelectedText", [](const AEAnnotationProtocol &a) { return a.annotationSelectedText(); }});
NS_READABLE_KEYS(AEAnnotation, {"AVTimeStamp", [](const AEAnnotation &a) { return a.AVTimeStamp(); }});

QString AEAnnotation::annotationNote() const { return storedString(AEAnnotation_kNote); }
void AEAnnotation::setAnnotationNote(const QString &value) {
  setStored(AEAnnotation_text(value), AEAnnotation_kNote);
  updateAllModificationDates();
}

QString AEAnnotation::annotationRepresentativeText() const { return storedString(AEAnnotation_kRepresentative); }
void AEAnnotation::setAnnotationRepresentativeText(const QString &value) {
  setStored(AEAnnotation_text(value), AEAnnotation_kRepresentative);
  updateSystemModificationDate();
}

QString AEAnnotation::annotationSelectedText() const { return storedString(AEAnnotation_kSelected); }
void AEAnnotation::setAnnotationSelectedText(const QString &value) {
  setStored(AEAnnotation_text(value), AEAnnotation_kSelected);
  updateSystemModificationDate();
}

std::optional<NSDate> AEAnnotation::annotationCreationDate() const {
  return AEAnnotation_date(valueForKey(AEAnnotation_kCreation));
}
void AEAnnotation::setAnnotationCreationDate(const std::optional<NSDate> &date) {
  setStored(AEAnnotation_dateValue(date), AEAnnotation_kCreation);
}
std::optional<NSDate> AEAnnotation::annotationModificationDate() const {
  return AEAnnotation_date(valueForKey(AEAnnotation_kModification));
}
void AEAnnotation::setAnnotationModificationDate(const std::optional<NSDate> &date) {
  setStored(AEAnnotation_dateValue(date), AEAnnotation_kModification);
}

bool AEAnnotation::isAnnotationDeleted() const { return valueForKey(AEAnnotation_kDeleted).toBool(); }
void AEAnnotation::setAnnotationDeleted(bool deleted) {
  setStored(deleted, AEAnnotation_kDeleted);
  updateAllModificationDates();
}

bool AEAnnotation::annotationIsUnderline() const { return valueForKey(AEAnnotation_kUnderline).toBool(); }
void AEAnnotation::setAnnotationIsUnderline(bool underline) {
  setStored(underline, AEAnnotation_kUnderline);
  updateAllModificationDates();
}

QVariant AEAnnotation::plLocationRangeStart() const { return valueForKey(AEAnnotation_kRangeStart); }
void AEAnnotation::setPlLocationRangeStart(const QVariant &value) {
  setStored(value, AEAnnotation_kRangeStart);
  updateSystemModificationDate();
}
QVariant AEAnnotation::plLocationRangeEnd() const { return valueForKey(AEAnnotation_kRangeEnd); }
void AEAnnotation::setPlLocationRangeEnd(const QVariant &value) {
  setStored(value, AEAnnotation_kRangeEnd);
  updateSystemModificationDate();
}
QVariant AEAnnotation::plAbsolutePhysicalLocation() const { return valueForKey(AEAnnotation_kPhysical); }
void AEAnnotation::setPlAbsolutePhysicalLocation(const QVariant &value) {
  setStored(value, AEAnnotation_kPhysical);
  updateSystemModificationDate();
}
QString AEAnnotation::plStorageUUID() const { return storedString(AEAnnotation_kStorageUUID); }
void AEAnnotation::setPlStorageUUID(const QString &value) {
  setStored(AEAnnotation_text(value), AEAnnotation_kStorageUUID);
  updateSystemModificationDate();
}
QByteArray AEAnnotation::plUserData() const { return valueForKey(AEAnnotation_kUserData).toByteArray(); }
void AEAnnotation::setPlUserData(const QByteArray &value) {
  setStored(value.isNull() ? QVariant() : QVariant(value), AEAnnotation_kUserData);
  updateSystemModificationDate();
}

QString AEAnnotation::futureProofing(int slot) const { return storedString(AEAnnotation_slotKey(slot)); }
void AEAnnotation::setFutureProofing(int slot, const QString &value) {
  if (slot < 1 || slot > 12) return;
  setStored(AEAnnotation_text(value), AEAnnotation_slotKey(slot));
  // Slots 6 and 7 hold the user date and the selection range: storing them moves nothing.
  if (slot != 6 && slot != 7) updateSystemModificationDate();
}

std::optional<NSDate> AEAnnotation::userModificationDate() const {
  const QString text = futureProofing(6);
  if (text.isEmpty()) return std::nullopt;
  return NSDate::dateWithTimeIntervalSinceReferenceDate(NSString::doubleValue(text));
}

void AEAnnotation::setUserModificationDate(const std::optional<NSDate> &date) {
  setStored(date ? QString::asprintf("%f", date->timeIntervalSinceReferenceDate()) : QVariant(),
            AEAnnotation_slotKey(6));
}

NSRange AEAnnotation::annotationSelectedTextRange() const {
  const QString text = futureProofing(7);
  if (text.isNull()) return NSNotFoundRange();
  return AEAnnotation_rangeFromString(text);
}

void AEAnnotation::setAnnotationSelectedTextRange(NSRange range) {
  setStored(NSStringFromRange(range), AEAnnotation_slotKey(7));
}

void AEAnnotation::setAnnotationValueForKey(const QVariant &value, const QString &key) {
  const bool nil = NSNull::isNilOrNull(value);
  if (key == AEAnnotation_kAssetID) return setAnnotationAssetID(nil ? QString() : value.toString());
  if (key == AEAnnotation_kCreator) return setAnnotationCreatorIdentifier(nil ? QString() : value.toString());
  if (key == AEAnnotation_kUuid) return setAnnotationUuid(nil ? QString() : value.toString());
  if (key == AEAnnotation_kStyle) return setAnnotationStyle(value.toLongLong());
  if (key == AEAnnotation_kType) return setAnnotationType(value.toLongLong());
  if (key == AEAnnotation_kLocation) return setAnnotationLocation(nil ? QString() : value.toString());
  if (key == AEAnnotation_kNote) return setAnnotationNote(nil ? QString() : value.toString());
  if (key == AEAnnotation_kRepresentative) return setAnnotationRepresentativeText(nil ? QString() : value.toString());
  if (key == AEAnnotation_kSelected) return setAnnotationSelectedText(nil ? QString() : value.toString());
  if (key == AEAnnotation_kCreation) return setAnnotationCreationDate(AEAnnotation_date(value));
  if (key == AEAnnotation_kModification) return setAnnotationModificationDate(AEAnnotation_date(value));
  if (key == AEAnnotation_kDeleted) return setAnnotationDeleted(value.toBool());
  if (key == AEAnnotation_kUnderline) return setAnnotationIsUnderline(value.toBool());
  if (key == AEAnnotation_kRangeStart) return setPlLocationRangeStart(nil ? QVariant() : value);
  if (key == AEAnnotation_kRangeEnd) return setPlLocationRangeEnd(nil ? QVariant() : value);
  if (key == AEAnnotation_kPhysical) return setPlAbsolutePhysicalLocation(nil ? QVariant() : value);
  if (key == AEAnnotation_kStorageUUID) return setPlStorageUUID(nil ? QString() : value.toString());
  if (key == AEAnnotation_kUserData) return setPlUserData(nil ? QByteArray() : value.toByteArray());
  if (key.startsWith(QLatin1String("futureProofing"))) {
    bool ok = false;
    const int slot = key.mid(14).toInt(&ok);
    if (ok && slot >= 1 && slot <= 12) setFutureProofing(slot, nil ? QString() : value.toString());
  }
}

void AEAnnotation::updateSystemModificationDate() { setAnnotationModificationDate(NSDate::date()); }
void AEAnnotation::updateUserModificationDate() { setUserModificationDate(NSDate::date()); }
void AEAnnotation::updateAllModificationDates() {
  const NSDate now = NSDate::date();
  setAnnotationModificationDate(now);
  setUserModificationDate(now);
}

void AEAnnotation::awakeFromInsert() {
  NSManagedObject::awakeFromInsert();
  const NSDate now = NSDate::date();
  setStored(2, AEAnnotation_kType);
  setAnnotationCreationDate(now);
  setAnnotationModificationDate(now);
}

// ---- audio and video notes

double AEAnnotation::AVTimeStamp() const { return plLocationRangeStart().toDouble() / 1000.0; }
void AEAnnotation::setAVTimeStamp(double seconds) { setPlLocationRangeStart(qlonglong(seconds * 1000.0)); }
void AEAnnotation::setQVAVThumbnailUploaded(bool uploaded) {
  setAttachments(uploaded ? QStringLiteral("ThumbnailUploaded") : QString());
}
QString AEAnnotation::attachmentKeyForUuid(const QString &uuid, double startTime) {
  return QStringLiteral("QVAV~%1~%2").arg(uuid, QString::asprintf("%.2f", startTime));
}

bool AEAnnotation::isPGBookmarkCreatorIdentifier(const QString &creator) {
  return creator.isNull() || creator == kAEAnnotationCreatorIdentifierPaginet ||
         creator == QLatin1String("com.zelvar.Paginet");
}

// ---- predicates

NSPredicatePtr AEAnnotation::predicateForAnnotationWithUUID(const QString &uuid, const QString &assetID) {
  if (!assetID.isNull())
    return NSPredicate::predicateWithFormat(QStringLiteral("annotationAssetID == %@ AND annotationUuid == %@"), assetID,
                                            uuid);
  return NSPredicate::predicateWithFormat(QStringLiteral("annotationUuid == %@ AND annotationType != %d "), uuid, 3);
}

NSPredicatePtr AEAnnotation::predicateForAnnotationsWithUUIDInList(const QStringList &uuids, const QString &assetID) {
  if (!assetID.isNull())
    return NSPredicate::predicateWithFormat(QStringLiteral("annotationUuid IN %@ AND annotationAssetID == %@"), uuids,
                                            assetID);
  return NSPredicate::predicateWithFormat(QStringLiteral("annotationUuid IN %@ AND annotationType != %d"), uuids, 3);
}

NSPredicatePtr AEAnnotation::predicateForAllAnnotationsIncludingDeleted(bool includingDeleted) {
  return NSPredicate::predicateWithFormat(QStringLiteral("(1 == %d OR annotationDeleted == 0)"),
                                          includingDeleted ? 1 : 0);
}

NSPredicatePtr AEAnnotation::predicateForAnnotationsWithAssetID(const QString &assetID, bool includingDeleted) {
  return NSPredicate::predicateWithFormat(
      QStringLiteral("annotationAssetID == %@ AND (1 == %d OR annotationDeleted == 0)"), assetID,
      includingDeleted ? 1 : 0);
}

NSPredicatePtr AEAnnotation::predicateForAnnotationsWithAssetIDInList(const QStringList &assetIDs,
                                                                      bool includingDeleted) {
  return NSPredicate::predicateWithFormat(
      QStringLiteral("annotationAssetID IN %@ AND (1 == %d OR annotationDeleted == 0)"), assetIDs,
      includingDeleted ? 1 : 0);
}

NSPredicatePtr AEAnnotation::predicateForGlobalAnnotationWithAssetID(const QString &assetID) {
  return NSPredicate::predicateWithFormat(
      QStringLiteral("annotationAssetID == %@ AND annotationType == %d AND annotationDeleted == 0"), assetID, 3);
}

NSPredicatePtr AEAnnotation::predicateForUserAnnotationsWithAssetID(const QString &assetID, bool includingDeleted) {
  return NSPredicate::predicateWithFormat(
      QStringLiteral("annotationAssetID == %@ AND annotationType IN %@ AND (1 == %d OR annotationDeleted == 0)"),
      assetID, userAnnotationTypeValues(), includingDeleted ? 1 : 0);
}

NSPredicatePtr AEAnnotation::predicateForUserAnnotationsWithAssetIDInList(const QStringList &assetIDs,
                                                                          bool includingDeleted) {
  return NSPredicate::predicateWithFormat(QStringLiteral("annotationAssetID IN (%@) AND annotationType IN (%@) and "
                                                         "(1 == %d OR annotationDeleted == 0)"),
                                          assetIDs, userAnnotationTypeValues(), includingDeleted ? 1 : 0);
}

// ---- queries

AEAnnotationArray AEAnnotation::annotationsForPredicate(const NSPredicatePtr &predicate,
                                                        const NSManagedObjectContextPtr &moc) {
  AEAnnotationArray result;
  for (auto &o : QV::entity(moc, entityName, predicate, AEAnnotation_kCreation, true, 0))
    if (auto a = std::dynamic_pointer_cast<AEAnnotation>(o)) result.push_back(std::move(a));
  return result;
}

AEAnnotationPtr AEAnnotation::annotationWithUUID(const QString &uuid, const QString &assetID,
                                                 const NSManagedObjectContextPtr &moc) {
  auto all = annotationsForPredicate(predicateForAnnotationWithUUID(uuid, assetID), moc);
  return all.empty() ? nullptr : all.back();
}

AEAnnotationArray AEAnnotation::annotationsForAssetID(const QString &assetID, bool includingDeleted,
                                                      const NSManagedObjectContextPtr &moc) {
  return annotationsForPredicate(predicateForAnnotationsWithAssetID(assetID, includingDeleted), moc);
}

AEAnnotationArray AEAnnotation::annotationsWithAssetIDInList(const QStringList &assetIDs, bool includingDeleted,
                                                             const NSManagedObjectContextPtr &moc) {
  return annotationsForPredicate(predicateForAnnotationsWithAssetIDInList(assetIDs, includingDeleted), moc);
}

AEAnnotationArray AEAnnotation::annotationsWithUUIDInList(const QStringList &uuids, const QString &assetID,
                                                          const NSManagedObjectContextPtr &moc) {
  return annotationsForPredicate(predicateForAnnotationsWithUUIDInList(uuids, assetID), moc);
}

AEAnnotationPtr AEAnnotation::globalAnnotationForAssetID(const QString &assetID, const NSManagedObjectContextPtr &moc) {
  auto all = annotationsForPredicate(predicateForGlobalAnnotationWithAssetID(assetID), moc);
  return all.empty() ? nullptr : all.back();
}

std::vector<QVariantMap>
AEAnnotation::dictionaryResultsForAssetsWithPredicate(const NSPredicatePtr &predicate,
                                                      const std::vector<NSFetchProperty> &properties,
                                                      const NSManagedObjectContextPtr &moc) {
  if (!moc) return {};
  auto request = NSFetchRequest::fetchRequestWithEntityName(entityName);
  request->setResultType(NSDictionaryResultType);
  request->setPropertiesToFetch(properties);
  request->setReturnsDistinctResults(true);
  request->setPredicate(predicate);
  NSErrorPtr error;
  auto rows = moc->executeFetchRequestForDictionaries(request, &error);
  if (error) QV::logRecursively(error);
  return rows;
}

NSExpressionDescriptionPtr AEAnnotation::maxExpressionDescriptionForProperty(const QString &keyPath,
                                                                             const QString &expressionName) {
  return NSExpressionDescription::make(
      expressionName,
      NSExpression::expressionForFunction(QStringLiteral("max:"), {NSExpression::expressionForKeyPath(keyPath)}),
      NSUndefinedAttributeType);
}

NSExpressionDescriptionPtr AEAnnotation::maxModificationDateExpressionDescription() {
  auto description = maxExpressionDescriptionForProperty(AEAnnotation_kModification, maxModificationDateColumnName());
  description->setExpressionResultType(NSDateAttributeType);
  return description;
}

namespace {

// One grouped query: per asset the maximum of the column.
std::vector<QVariantMap> AEAnnotation_groupedMaxima(const NSPredicatePtr &predicate,
                                                    const NSExpressionDescriptionPtr &maximum,
                                                    const NSManagedObjectContextPtr &moc, NSErrorPtr *error) {
  auto request = NSFetchRequest::fetchRequestWithEntityName(AEAnnotation::entityName);
  request->setResultType(NSDictionaryResultType);
  request->setPredicate(predicate);
  request->setPropertiesToFetch(std::vector<NSFetchProperty>{AEAnnotation_kAssetID, maximum});
  QV::spi_setPropertiesToGroupBy(request, {AEAnnotation_kAssetID});
  request->setReturnsDistinctResults(true);
  return moc->executeFetchRequestForDictionaries(request, error);
}

} // namespace

QVariantMap AEAnnotation::maxModificationDateForAssetsWithPredicate(const NSPredicatePtr &predicate,
                                                                    const NSManagedObjectContextPtr &moc) {
  QVariantMap result;
  if (!moc) return result;
  NSErrorPtr error;
  const auto rows = AEAnnotation_groupedMaxima(predicate, maxModificationDateExpressionDescription(), moc, &error);
  if (error) QV::logRecursively(error);
  for (const auto &row : rows) {
    const QString asset = row.value(AEAnnotation_kAssetID).toString();
    const QVariant date = row.value(maxModificationDateColumnName());
    if (!asset.isEmpty() && date.isValid()) result.insert(asset, date);
  }
  return result;
}

QVariantMap AEAnnotation::maxAnnotationVersionForAssetsWithPredicate(const NSPredicatePtr &predicate,
                                                                     const NSManagedObjectContextPtr &moc) {
  QVariantMap result;
  if (!moc) return result;
  const QString versionKey = AEAnnotation_slotKey(2);
  auto maximum = maxExpressionDescriptionForProperty(versionKey, versionKey);
  maximum->setExpressionResultType(NSStringAttributeType);
  NSErrorPtr error;
  const auto rows = AEAnnotation_groupedMaxima(predicate, maximum, moc, &error);
  if (error) {
    QVLog(QStringLiteral("Failed to fetch annotations {%@}"), error);
    return result;
  }
  for (const auto &row : rows) {
    const QString asset = row.value(AEAnnotation_kAssetID).toString();
    if (asset.isEmpty()) continue;
    QVariantMap entry{{AEAnnotation_kAssetID, asset}};
    if (row.contains(versionKey)) entry.insert(versionKey, row.value(versionKey));
    result.insert(asset, entry);
  }
  return result;
}

std::optional<NSDate>
AEAnnotation::maxModificationDateForAllAnnotationsInManagedObjectContext(const NSManagedObjectContextPtr &moc) {
  if (!moc) return std::nullopt;
  auto request = NSFetchRequest::fetchRequestWithEntityName(entityName);
  request->setResultType(NSDictionaryResultType);
  request->setPropertiesToFetch(std::vector<NSFetchProperty>{maxModificationDateExpressionDescription()});
  NSErrorPtr error;
  const auto rows = moc->executeFetchRequestForDictionaries(request, &error);
  if (error) QV::logRecursively(error);
  if (rows.empty()) return std::nullopt;
  return AEAnnotation_date(rows.front().value(maxModificationDateColumnName()));
}

// ---- insertion

AEAnnotationPtr AEAnnotation::insertAnnotationWithAssetID(const QString &assetID, const QString &creatorIdentifier,
                                                          const QString &annotationUuid,
                                                          const NSManagedObjectContextPtr &moc) {
  if (assetID.isNull()) return AEAnnotation_refuse("assetID"), nullptr;
  if (creatorIdentifier.isNull()) return AEAnnotation_refuse("creatorIdentifier"), nullptr;
  auto annotation = QV::newByClass<AEAnnotation>(moc);
  if (!annotation) return nullptr;
  annotation->setAnnotationCreatorIdentifier(creatorIdentifier);
  annotation->setAnnotationAssetID(assetID);
  annotation->setAnnotationUuid(annotationUuid.isEmpty() ? QV::UUID() : annotationUuid);
  return annotation;
}
