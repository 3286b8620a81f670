#pragma once
// The one persistent record of the annotations engine: a bookmark, a highlight (with or without a
// note), an asset's reading location, a course note or a time-stamped note on audio or video. It
// keeps the e-book reader's field layout (the pl attributes and twelve spare string slots), so an
// annotation passes between this application, the reader's sidecar and the cloud without losing
// fields. Rows are never removed: deletion is a flag, and tombstones travel for 90 days.
// Belongs to its context's thread.

#include "AssetsEngine/AEAnnotationProtocol.h"
#include "CoreData/NSExpressionDescription.h"
#include "CoreData/NSManagedObject.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSManagedObjectModel.h"
#include "CoreData/NSPredicate.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSRange.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class NSMutableAttributedString;

inline const QString kAEAnnotationCreatorIdentifierPaginet = QStringLiteral("com~zelvar~Paginet");
inline const QString kAEAnnotationCreatorIdentifierLumora = QStringLiteral("com.zelvar.lumora");
inline const QString kAEAnnotationCreatorIdentifierLumoraAV = QStringLiteral("com~zelvar~lumora[AV]");
inline const QString kAEAnnotationCreatorIdentifierPaginetPxa = QStringLiteral("com~zelvar~Paginet[pxa]");
inline const QString kAEAnnotationCreatorIdentifierPaginetAudiobooks = QStringLiteral("com~zelvar~Paginet[audiobooks]");

inline const QString kAEAnnotationVersion1 = QStringLiteral("1");
inline const QString kAEAnnotationVersion2 = QStringLiteral("2");
inline const QString kAEAnnotationVersion3 = QStringLiteral("3");
inline const QString kAEAnnotationVersion4 = QStringLiteral("4");
inline const QString kAEAnnotationVersionCurrent = kAEAnnotationVersion4;

// The attribute of the display text over the selection: the annotation's style number.
inline const QString kAEAnnotationStyleAttributeName = QStringLiteral("kAEAnnotationStyleAttributeName");

class AEAnnotation;
using AEAnnotationPtr = std::shared_ptr<AEAnnotation>;
using AEAnnotationArray = std::vector<AEAnnotationPtr>;

class AEAnnotation : public NSManagedObject, public AEAnnotationProtocol {
public:
  // The entity's values by key (the protocol's NSObject reads only the registered members).
  using NSManagedObject::valueForKey;
  using NSManagedObject::valueForKeyPath;
  static inline const QString entityName = QStringLiteral("AEAnnotation");
  // The model "AEAnnotation": this one entity.
  static NSManagedObjectModelPtr managedObjectModel();

  // ---- stored attributes; the setters move the dates as the record's table says
  QString annotationAssetID() const;
  void setAnnotationAssetID(const QString &value);
  QString annotationCreatorIdentifier() const;
  void setAnnotationCreatorIdentifier(const QString &value);
  QString annotationUuid() const override;
  void setAnnotationUuid(const QString &value);
  // 6 while the underline flag is set.
  NSInteger annotationStyle() const override;
  void setAnnotationStyle(NSInteger style);
  NSInteger annotationType() const override;
  void setAnnotationType(NSInteger type);
  QString annotationLocation() const override;
  void setAnnotationLocation(const QString &value);
  QString annotationNote() const override;
  void setAnnotationNote(const QString &value);
  QString annotationRepresentativeText() const override;
  void setAnnotationRepresentativeText(const QString &value);
  QString annotationSelectedText() const override;
  void setAnnotationSelectedText(const QString &value);
  std::optional<NSDate> annotationCreationDate() const override;
  void setAnnotationCreationDate(const std::optional<NSDate> &date);
  std::optional<NSDate> annotationModificationDate() const override;
  void setAnnotationModificationDate(const std::optional<NSDate> &date);
  bool isAnnotationDeleted() const override;
  void setAnnotationDeleted(bool deleted);
  bool annotationIsUnderline() const override;
  void setAnnotationIsUnderline(bool underline);
  // Nil when unset.
  QVariant plLocationRangeStart() const;
  void setPlLocationRangeStart(const QVariant &value);
  QVariant plLocationRangeEnd() const;
  void setPlLocationRangeEnd(const QVariant &value);
  QVariant plAbsolutePhysicalLocation() const;
  void setPlAbsolutePhysicalLocation(const QVariant &value);
  QString plStorageUUID() const;
  void setPlStorageUUID(const QString &value);
  QByteArray plUserData() const;
  void setPlUserData(const QByteArray &value);
  QByteArray annotationUserData() const override { return plUserData(); }
  // Slots 1 to 12 (futureProofing1 … futureProofing12).
  QString futureProofing(int slot) const;
  void setFutureProofing(int slot, const QString &value);

  // Named slots.
  QString physicalPageNumber() const override { return futureProofing(1); }
  void setPhysicalPageNumber(const QString &value) { setFutureProofing(1, value); }
  QString annotationVersion() const { return futureProofing(2); }
  void setAnnotationVersion(const QString &value) { setFutureProofing(2, value); }
  QString assetVersion() const { return futureProofing(3); }
  void setAssetVersion(const QString &value) { setFutureProofing(3, value); }
  QString attachments() const { return futureProofing(4); }
  void setAttachments(const QString &value) { setFutureProofing(4, value); }
  QString chapterTitle() const override { return futureProofing(5); }
  void setChapterTitle(const QString &value) { setFutureProofing(5, value); }
  // Slot 6: "%f" of the seconds since 2001; nil when the slot is missing or empty.
  std::optional<NSDate> userModificationDate() const;
  void setUserModificationDate(const std::optional<NSDate> &date);
  // Slot 7: "{location, length}" within the representative text; {NSNotFound, 0} when missing.
  NSRange annotationSelectedTextRange() const override;
  void setAnnotationSelectedTextRange(NSRange range);

  // Sets a stored attribute by name through its setter (so the dates move as for the setter).
  // Unknown keys change nothing.
  void setAnnotationValueForKey(const QVariant &value, const QString &key);

  void updateSystemModificationDate();
  void updateUserModificationDate();
  void updateAllModificationDates();

  // ---- audio and video notes
  // Seconds; stored as whole milliseconds in plLocationRangeStart.
  double AVTimeStamp() const;
  void setAVTimeStamp(double seconds);
  bool QVAVThumbnailIsUploaded() const { return !attachments().isEmpty(); }
  void setQVAVThumbnailUploaded(bool uploaded);
  static QString attachmentKeyForUuid(const QString &uuid, double startTime);

  // ---- kinds
  static QVariantList userAnnotationTypeValues() { return {1, 2}; }
  static QVariantList globalAnnotationTypeValues() { return {3}; }
  static bool isPGBookmarkCreatorIdentifier(const QString &creator);

  // ---- predicates
  static NSPredicatePtr predicateForAnnotationWithUUID(const QString &uuid, const QString &assetID);
  static NSPredicatePtr predicateForAnnotationsWithUUIDInList(const QStringList &uuids, const QString &assetID);
  static NSPredicatePtr predicateForAllAnnotationsIncludingDeleted(bool includingDeleted);
  static NSPredicatePtr predicateForAnnotationsWithAssetID(const QString &assetID, bool includingDeleted);
  static NSPredicatePtr predicateForAnnotationsWithAssetIDInList(const QStringList &assetIDs, bool includingDeleted);
  static NSPredicatePtr predicateForGlobalAnnotationWithAssetID(const QString &assetID);
  static NSPredicatePtr predicateForUserAnnotationsWithAssetID(const QString &assetID, bool includingDeleted);
  static NSPredicatePtr predicateForUserAnnotationsWithAssetIDInList(const QStringList &assetIDs,
                                                                     bool includingDeleted);

  // ---- queries (each in the given context)
  // Sorted by creation date, oldest first.
  static AEAnnotationArray annotationsForPredicate(const NSPredicatePtr &predicate,
                                                   const NSManagedObjectContextPtr &moc);
  // The newest match.
  static AEAnnotationPtr annotationWithUUID(const QString &uuid, const QString &assetID,
                                            const NSManagedObjectContextPtr &moc);
  static AEAnnotationArray annotationsForAssetID(const QString &assetID, bool includingDeleted,
                                                 const NSManagedObjectContextPtr &moc);
  static AEAnnotationArray annotationsWithAssetIDInList(const QStringList &assetIDs, bool includingDeleted,
                                                        const NSManagedObjectContextPtr &moc);
  static AEAnnotationArray annotationsWithUUIDInList(const QStringList &uuids, const QString &assetID,
                                                     const NSManagedObjectContextPtr &moc);
  static AEAnnotationPtr globalAnnotationForAssetID(const QString &assetID, const NSManagedObjectContextPtr &moc);
  // Distinct dictionaries of the properties (names or expression descriptions).
  static std::vector<QVariantMap>
  dictionaryResultsForAssetsWithPredicate(const NSPredicatePtr &predicate,
                                          const std::vector<NSFetchProperty> &properties,
                                          const NSManagedObjectContextPtr &moc);
  static QString maxModificationDateColumnName() { return QStringLiteral("maxModificationDate"); }
  static NSExpressionDescriptionPtr maxExpressionDescriptionForProperty(const QString &keyPath,
                                                                        const QString &expressionName);
  static NSExpressionDescriptionPtr maxModificationDateExpressionDescription();
  // Asset ID → its latest modification date (an NSDate), one grouped query.
  static QVariantMap maxModificationDateForAssetsWithPredicate(const NSPredicatePtr &predicate,
                                                               const NSManagedObjectContextPtr &moc);
  // Asset ID → {"annotationAssetID": ID, "futureProofing2": highest version text}.
  static QVariantMap maxAnnotationVersionForAssetsWithPredicate(const NSPredicatePtr &predicate,
                                                                const NSManagedObjectContextPtr &moc);
  static std::optional<NSDate>
  maxModificationDateForAllAnnotationsInManagedObjectContext(const NSManagedObjectContextPtr &moc);

  // ---- insertion (not saved). Without an asset ID or a creator nothing is made.
  static AEAnnotationPtr insertAnnotationWithAssetID(const QString &assetID, const QString &creatorIdentifier,
                                                     const QString &annotationUuid,
                                                     const NSManagedObjectContextPtr &moc);

  // The same for any asset object that answers assetID(), with a new UUID.
  template <class Asset>
  static AEAnnotationPtr insertAnnotationWithAsset(const Asset &asset, const QString &creatorIdentifier,
                                                   const NSManagedObjectContextPtr &moc) {
    return insertAnnotationWithAssetID(asset.assetID(), creatorIdentifier, QString(), moc);
  }

  // ---- dictionary forms and merge
  static QStringList requiredKeysForDictionaryRepresentation();
  static QStringList dateKeysForDictionaryRepresentation();
  static QStringList optionalKeysForDictionaryRepresentation();
  static QString optimizedSelectedTextForSerialization(const QString &text);
  static QString optimizedRepresentativeTextForSerialization(const QString &text, const QString &selectedText);

  QVariantMap dictionaryRepresentation() { return aeAnnotationDictionaryRepresentation(); }
  QVariantMap aeAnnotationDictionaryRepresentation() const;
  // The reader's own bookmark record. May fill a missing start, modification date or UUID first.
  QVariantMap Paginet_dictionaryRepresentation();
  void deserializeFromDictionary(const QVariantMap &dictionary, bool trustedSource);
  void aeAnnotationDeserializeFromDictionary(const QVariantMap &dictionary, bool trustedSource);
  void Paginet_deserializeFromDictionary(const QVariantMap &dictionary, bool trustedSource);
  // The location data for the legacy reader; the record's own answer is "locationBPlist".
  virtual QVariant preferredDeserializedLocationDataFromDictionary(const QVariantMap &dictionary,
                                                                   bool trustedSource) const;
  bool isValidForSerialization() const;
  bool usesLegacySerializationMethod() const;
  bool doesSerializeAs_Paginet() const { return usesLegacySerializationMethod(); }
  QString validateAnnotationUuid();

  static std::vector<QVariantMap> dictionaryRepresentationsForAnnotations(const AEAnnotationArray &annotations);
  static std::vector<QVariantMap>
  aeAnnotationDictionaryRepresentationsForAnnotations(const AEAnnotationArray &annotations) {
    return dictionaryRepresentationsForAnnotations(annotations);
  }

  // Field readers that accept both forms.
  static QString annotationUuidFromDictionaryRepresentation(const QVariantMap &dictionary);
  static QString annotationAssetIDFromDictionaryRepresentation(const QVariantMap &dictionary);
  // Unix seconds; 0 when missing.
  static std::uint64_t lastModificationFromDictionaryRepresentation(const QVariantMap &dictionary);
  static bool deletedFlagFromDictionaryRepresentation(const QVariantMap &dictionary);
  static QString annotationCreatorIdentifierFromDictionaryRepresentation(const QVariantMap &dictionary);
  static NSInteger annotationTypeFromDictionaryRepresentation(const QVariantMap &dictionary);
  static bool isValidForDeserialization(const QVariantMap &dictionary);

  static NSInteger annotationStyleFromBookmarkColor(NSInteger color);
  static NSInteger bookmarkColorFromAnnotationStyle(NSInteger style);
  static NSInteger annotationTypeFromBookmarkType(NSInteger bookmarkType);
  static NSInteger bookmarkTypeFromAnnotationType(NSInteger annotationType);

  // YES when the local copy is newer than the server's.
  static bool mergeAnnotation(const AEAnnotationPtr &local, const QVariantMap &serverAnnotation,
                              const NSManagedObjectContextPtr &moc);
  // YES when at least one local annotation was newer. Nothing is saved.
  static bool mergeServerAnnotations(const QVariantList &serverAnnotations, const QString &assetID,
                                     const NSManagedObjectContextPtr &moc);

  // Bulk exports straight from the store, dates as Unix seconds: live rows, then tombstones of the
  // last 90 days.
  static std::vector<QVariantMap>
  modernDictionaryRepresentationForAnnotationsMatchingPredicate(const NSPredicatePtr &predicate,
                                                                const NSManagedObjectContextPtr &moc);
  static std::vector<QVariantMap>
  compatibleDictionaryRepresentationForAnnotationsMatchingPredicate(const NSPredicatePtr &predicate,
                                                                    const NSManagedObjectContextPtr &moc);
  // The map renames (a string), drops (NSNull) or recomputes (an NSExpressionDescriptionPtr) a
  // property.
  static std::vector<QVariantMap>
  _dictionaryRepresentationForAnnotationsMatchingPredicate(const NSPredicatePtr &predicate, const QVariantMap &map,
                                                           const NSManagedObjectContextPtr &moc);
  static std::vector<QVariantMap> dictionaryResultsForAnnotationsWithPredicate(const NSPredicatePtr &predicate,
                                                                               const QStringList &properties,
                                                                               const QVariantMap &propertyNamesMap,
                                                                               const NSManagedObjectContextPtr &moc);

  // ---- display and sharing text
  static constexpr NSUInteger kAENoLengthLimit = std::numeric_limits<NSUInteger>::max();
  std::shared_ptr<NSMutableAttributedString> annotatedAttributedString() const;
  static std::shared_ptr<NSMutableAttributedString> annotatedAttributedStringWithString(const QString &text,
                                                                                        NSInteger style, NSRange range);
  // Nil when there is no text at all.
  static std::shared_ptr<NSMutableAttributedString>
  annotatedAttributedStringForAnnotation(const AEAnnotationProtocol &annotation, NSUInteger possibleLength);
  static bool isSelectedTextRepeatedInRepresentativeTextForAnnotation(const AEAnnotationProtocol &annotation);
  // Each returns the shortened sentence (null when nothing was found) and moves the range onto the
  // selection's first occurrence in it. A missing range is a caller's error (logged, null).
  static QString clauseForSelectedTextForAnnotation(const AEAnnotationProtocol &annotation, const QString &sentence,
                                                    NSUInteger possibleLength, NSRange *highlightedRange);
  static QString wordsForSelectedTextForAnnotation(const AEAnnotationProtocol &annotation, const QString &sentence,
                                                   NSUInteger possibleLength, NSRange *highlightedRange);
  static QString lettersForSelectedTextForAnnotation(const AEAnnotationProtocol &annotation, const QString &sentence,
                                                     NSUInteger possibleLength, NSRange *highlightedRange);
  static QString contextAwareSelectedTextFromAnnotation(const AEAnnotationProtocol &annotation);

  void awakeFromInsert() override;

private:
  void setStored(const QVariant &value, const QString &key) { setValue(value, key); }
  QString storedString(const QString &key) const { return valueForKey(key).toString(); }
};

// A property map of the bulk export may carry a computed column.
Q_DECLARE_METATYPE(NSExpressionDescriptionPtr)

// Text helpers of the annotation texts.
namespace AE {
// Every control and line-break character as one space.
QString flattenedAnnotationString(const QString &text);
// Literal, non-overlapping occurrences; 0 for an empty needle.
NSUInteger ae_occurrenceCountOfString(const QString &text, const QString &needle);
} // namespace AE
