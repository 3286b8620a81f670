#include "AnnotationStoreFixture.h"

#include "AssetsEngine/QVUserDataCull.h"

#include <functional>

namespace {

using AnnotationRecordTest = AnnotationStoreTest;

TEST_F(AnnotationRecordTest, EachSetterMovesTheDatesItsKindAsks) {
  enum Moves { Both, System, None };
  const struct {
    const char *name;
    std::function<void(AEAnnotation &)> set;
    Moves moves;
  } cases[] = {
      {"style", [](AEAnnotation &a) { a.setAnnotationStyle(2); }, Both},
      {"type", [](AEAnnotation &a) { a.setAnnotationType(1); }, Both},
      {"note", [](AEAnnotation &a) { a.setAnnotationNote(QStringLiteral("n")); }, Both},
      {"deleted", [](AEAnnotation &a) { a.setAnnotationDeleted(true); }, Both},
      {"underline", [](AEAnnotation &a) { a.setAnnotationIsUnderline(true); }, Both},
      {"location", [](AEAnnotation &a) { a.setAnnotationLocation(QStringLiteral("l")); }, System},
      {"representative", [](AEAnnotation &a) { a.setAnnotationRepresentativeText(QStringLiteral("r")); }, System},
      {"selected", [](AEAnnotation &a) { a.setAnnotationSelectedText(QStringLiteral("s")); }, System},
      {"range start", [](AEAnnotation &a) { a.setPlLocationRangeStart(5); }, System},
      {"range end", [](AEAnnotation &a) { a.setPlLocationRangeEnd(6); }, System},
      {"physical", [](AEAnnotation &a) { a.setPlAbsolutePhysicalLocation(7); }, System},
      {"storage", [](AEAnnotation &a) { a.setPlStorageUUID(QStringLiteral("S")); }, System},
      {"user data", [](AEAnnotation &a) { a.setPlUserData(QByteArray("d")); }, System},
      {"page (slot 1)", [](AEAnnotation &a) { a.setPhysicalPageNumber(QStringLiteral("3")); }, System},
      {"chapter (slot 5)", [](AEAnnotation &a) { a.setChapterTitle(QStringLiteral("c")); }, System},
      {"slot 12", [](AEAnnotation &a) { a.setFutureProofing(12, QStringLiteral("x")); }, System},
      {"asset ID", [](AEAnnotation &a) { a.setAnnotationAssetID(QStringLiteral("B")); }, None},
      {"creator", [](AEAnnotation &a) { a.setAnnotationCreatorIdentifier(QStringLiteral("c")); }, None},
      {"uuid", [](AEAnnotation &a) { a.setAnnotationUuid(QStringLiteral("U")); }, None},
      {"creation date", [](AEAnnotation &a) { a.setAnnotationCreationDate(NSDate(5.0)); }, None},
      {"selection range (slot 7)", [](AEAnnotation &a) { a.setAnnotationSelectedTextRange(NSMakeRange(1, 2)); }, None},
  };
  for (const auto &c : cases) {
    auto a = insert();
    const NSDate old(100.0);
    a->setAnnotationModificationDate(old);
    a->setUserModificationDate(old);
    advance(10);
    c.set(*a);
    const bool system = a->annotationModificationDate() == std::optional<NSDate>(now());
    const bool user =
        a->userModificationDate().has_value() && std::abs(a->userModificationDate()->timeIntervalSinceReferenceDate() -
                                                          now().timeIntervalSinceReferenceDate()) < 1e-5;
    EXPECT_EQ(system, c.moves != None) << c.name;
    EXPECT_EQ(user, c.moves == Both) << c.name;
  }
}

TEST_F(AnnotationRecordTest, NewRowsAreHighlightsWithOneInstantAndNoUserDate) {
  auto a = insert(QStringLiteral("A"));
  EXPECT_EQ(a->annotationType(), 2);
  EXPECT_FALSE(a->userModificationDate());
  ASSERT_TRUE(a->annotationCreationDate());
  EXPECT_EQ(a->annotationCreationDate(), a->annotationModificationDate());
  EXPECT_FALSE(a->isAnnotationDeleted());
  EXPECT_EQ(a->annotationUuid().size(), 36);
  EXPECT_EQ(a->annotationUuid(), a->annotationUuid().toUpper());
  EXPECT_EQ(a->annotationSelectedTextRange(), NSNotFoundRange());

  EXPECT_FALSE(AEAnnotation::insertAnnotationWithAssetID(QString(), kAEAnnotationCreatorIdentifierLumora, {}, moc));
  EXPECT_FALSE(AEAnnotation::insertAnnotationWithAssetID(QStringLiteral("A"), QString(), {}, moc));
  EXPECT_EQ(moc->insertedObjects().size(), 1u) << "a refused insert makes no row";
}

TEST_F(AnnotationRecordTest, UnderlineIsAStyleThatIsNeverStored) {
  auto a = insert();
  a->setAnnotationStyle(2);
  a->setAnnotationStyle(6);
  EXPECT_TRUE(a->annotationIsUnderline());
  EXPECT_EQ(a->valueForKey(QStringLiteral("annotationStyle")).toInt(), 0);
  EXPECT_EQ(a->annotationStyle(), 6);
  a->setAnnotationStyle(0);
  EXPECT_EQ(a->annotationStyle(), 6) << "0 leaves the flag";
  a->setAnnotationStyle(3);
  EXPECT_FALSE(a->annotationIsUnderline());
  EXPECT_EQ(a->annotationStyle(), 3);
}

TEST_F(AnnotationRecordTest, SlotsCarryUserDateRangeAndThumbnailState) {
  auto a = insert(QStringLiteral("A"), QStringLiteral("U-1"));
  a->setAVTimeStamp(12.3456);
  EXPECT_EQ(a->plLocationRangeStart().toLongLong(), 12345);
  EXPECT_DOUBLE_EQ(a->AVTimeStamp(), 12.345);
  EXPECT_FALSE(a->QVAVThumbnailIsUploaded());
  a->setQVAVThumbnailUploaded(true);
  EXPECT_EQ(a->attachments(), QStringLiteral("ThumbnailUploaded"));
  a->setQVAVThumbnailUploaded(false);
  EXPECT_TRUE(a->attachments().isEmpty());
  EXPECT_EQ(AEAnnotation::attachmentKeyForUuid(QStringLiteral("U-1"), 3.456), QStringLiteral("QVAV~U-1~3.46"));

  a->setUserModificationDate(NSDate(12.5));
  EXPECT_EQ(a->futureProofing(6), QStringLiteral("12.500000"));
  EXPECT_EQ(a->userModificationDate(), std::optional<NSDate>(NSDate(12.5)));
  a->setFutureProofing(6, QString());
  EXPECT_FALSE(a->userModificationDate()) << "an empty slot is no date";
  a->setAnnotationSelectedTextRange(NSMakeRange(4, 7));
  EXPECT_EQ(a->futureProofing(7), QStringLiteral("{4, 7}"));
  EXPECT_EQ(a->annotationSelectedTextRange(), NSMakeRange(4, 7));

  for (const char *creator : {"com~zelvar~Paginet", "com.zelvar.Paginet"})
    EXPECT_TRUE(AEAnnotation::isPGBookmarkCreatorIdentifier(QString::fromLatin1(creator))) << creator;
  EXPECT_TRUE(AEAnnotation::isPGBookmarkCreatorIdentifier(QString()));
  EXPECT_FALSE(AEAnnotation::isPGBookmarkCreatorIdentifier(kAEAnnotationCreatorIdentifierLumoraAV));
  EXPECT_FALSE(AEAnnotation::isPGBookmarkCreatorIdentifier(QStringLiteral("com~zelvar~paginet")));
}

QStringList uuidsOf(const AEAnnotationArray &annotations) {
  QStringList uuids;
  for (auto &a : annotations)
    uuids << a->annotationUuid();
  return uuids;
}

TEST_F(AnnotationRecordTest, PredicatesSelectByAssetKindAndDeletion) {
  // Created one second apart so creation order is the order below.
  auto make = [&](const char *asset, const char *uuid, int type, bool deleted) {
    auto a = insert(QString::fromLatin1(asset), QString::fromLatin1(uuid));
    a->setAnnotationType(type);
    if (deleted) a->setAnnotationDeleted(true);
    advance(1);
    return a;
  };
  make("A", "a1", 1, false);
  make("A", "a2", 2, true);
  make("A", "g", 3, false);
  make("B", "b1", 2, false);
  make("B", "g", 3, true);
  save();
  const struct {
    const char *name;
    NSPredicatePtr predicate;
    QStringList uuids;
  } cases[] = {
      {"uuid in asset",
       AEAnnotation::predicateForAnnotationWithUUID(QStringLiteral("a2"), QStringLiteral("A")),
       {"a2"}},
      {"uuid anywhere skips globals", AEAnnotation::predicateForAnnotationWithUUID(QStringLiteral("g"), QString()), {}},
      {"uuid list in asset",
       AEAnnotation::predicateForAnnotationsWithUUIDInList({QStringLiteral("a1"), QStringLiteral("g")},
                                                           QStringLiteral("A")),
       {"a1", "g"}},
      {"uuid list anywhere",
       AEAnnotation::predicateForAnnotationsWithUUIDInList({QStringLiteral("b1"), QStringLiteral("g")}, QString()),
       {"b1"}},
      {"all live", AEAnnotation::predicateForAllAnnotationsIncludingDeleted(false), {"a1", "g", "b1"}},
      {"all", AEAnnotation::predicateForAllAnnotationsIncludingDeleted(true), {"a1", "a2", "g", "b1", "g"}},
      {"asset live", AEAnnotation::predicateForAnnotationsWithAssetID(QStringLiteral("A"), false), {"a1", "g"}},
      {"asset list all",
       AEAnnotation::predicateForAnnotationsWithAssetIDInList({QStringLiteral("A"), QStringLiteral("B")}, true),
       {"a1", "a2", "g", "b1", "g"}},
      {"global live", AEAnnotation::predicateForGlobalAnnotationWithAssetID(QStringLiteral("B")), {}},
      {"user of asset", AEAnnotation::predicateForUserAnnotationsWithAssetID(QStringLiteral("A"), true), {"a1", "a2"}},
      {"user of asset list live",
       AEAnnotation::predicateForUserAnnotationsWithAssetIDInList({QStringLiteral("A"), QStringLiteral("B")}, false),
       {"a1", "b1"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(uuidsOf(AEAnnotation::annotationsForPredicate(c.predicate, moc)), c.uuids) << c.name;
  EXPECT_EQ(AEAnnotation::globalAnnotationForAssetID(QStringLiteral("A"), moc)->annotationUuid(), QStringLiteral("g"));
  EXPECT_FALSE(AEAnnotation::globalAnnotationForAssetID(QStringLiteral("B"), moc)) << "its global row is deleted";
  EXPECT_EQ(AEAnnotation::annotationWithUUID(QStringLiteral("b1"), QString(), moc)->annotationAssetID(),
            QStringLiteral("B"));
  EXPECT_FALSE(AEAnnotation::annotationWithUUID(QStringLiteral("zz"), QStringLiteral("A"), moc));
}

TEST_F(AnnotationRecordTest, MaximaPerAssetComeFromOneGroupedQuery) {
  const struct {
    const char *asset;
    double modified;
    const char *version;
  } rows[] = {{"A", 50, "2"}, {"A", 90, "10"}, {"A", 70, nullptr}, {"B", 20, "3"}, {nullptr, 500, "9"}};
  for (const auto &r : rows) {
    auto a = insert(QStringLiteral("tmp"));
    a->setAnnotationAssetID(r.asset ? QString::fromLatin1(r.asset) : QString());
    if (r.version) a->setAnnotationVersion(QString::fromLatin1(r.version));
    a->setAnnotationModificationDate(NSDate(r.modified));
  }
  save();
  const QVariantMap dates = AEAnnotation::maxModificationDateForAssetsWithPredicate(nullptr, moc);
  EXPECT_EQ(dates.value(QStringLiteral("A")).value<NSDate>(), NSDate(90));
  EXPECT_EQ(dates.value(QStringLiteral("B")).value<NSDate>(), NSDate(20));
  EXPECT_EQ(dates.size(), 2) << "rows without asset are left out";
  const QVariantMap versions = AEAnnotation::maxAnnotationVersionForAssetsWithPredicate(nullptr, moc);
  EXPECT_EQ(versions.value(QStringLiteral("A")).toMap(),
            (QVariantMap{{QStringLiteral("annotationAssetID"), QStringLiteral("A")},
                         {QStringLiteral("futureProofing2"), QStringLiteral("2")}}))
      << "the highest text in binary order";
  EXPECT_EQ(versions.size(), 2);
  EXPECT_EQ(AEAnnotation::maxModificationDateForAllAnnotationsInManagedObjectContext(moc), std::optional(NSDate(500)));
  EXPECT_TRUE(AEAnnotation::maxModificationDateForAssetsWithPredicate(nullptr, nullptr).isEmpty());
}

TEST(QVUserDataCullTest, DeletionRecordsTravelNinetyDaysFromTrustworthyStamps) {
  const std::uint64_t now = 1400000000;
  EXPECT_FALSE(QVUserDataCull::isTimestampTrustworthy(1229904000));
  EXPECT_TRUE(QVUserDataCull::isTimestampTrustworthy(1229904001));
  EXPECT_FALSE(QVUserDataCull::isTimestampTrustworthy(~0ull));
  EXPECT_TRUE(QVUserDataCull::isTimestampNewerThanMaxAgeFromRightNow(now - 7775999, now));
  EXPECT_FALSE(QVUserDataCull::isTimestampNewerThanMaxAgeFromRightNow(now - 7776000, now)) << "strictly newer";
  EXPECT_TRUE(QVUserDataCull::isTimestampNewerThanMaxDeletedAge(5)) << "an untrustworthy stamp counts as new";
}

} // namespace
