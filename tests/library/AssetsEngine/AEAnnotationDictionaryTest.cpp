#include "AnnotationStoreFixture.h"

#include "AssetsEngine/QVUserDataCull.h"
#include "Foundation/NSNull.h"

namespace {

class AnnotationDictionaryTest : public AnnotationStoreTest {
protected:
  AEAnnotationPtr fullHighlight() {
    auto a = insert(QStringLiteral("BOOK"), QStringLiteral("U-1"));
    a->setAnnotationNote(QStringLiteral("note"));
    a->setAnnotationStyle(4);
    a->setAnnotationLocation(QStringLiteral("epubcfi(/6/4)"));
    a->setAnnotationSelectedText(QStringLiteral("quick fox"));
    a->setAnnotationRepresentativeText(QStringLiteral("The quick fox jumps."));
    a->setPlLocationRangeStart(qlonglong(17));
    a->setPlLocationRangeEnd(qlonglong(26));
    a->setPlUserData(QByteArray("\x01\x02", 2));
    a->setChapterTitle(QStringLiteral("One"));
    a->setAnnotationVersion(QStringLiteral("3"));
    a->setFutureProofing(11, QStringLiteral("spare"));
    return a;
  }
  // Unix seconds some whole days before now.
  static qulonglong daysAgo(int days) { return unixNow() - qulonglong(days) * 86400; }
};

TEST_F(AnnotationDictionaryTest, TheModernFormRoundTripsEveryField) {
  auto a = fullHighlight();
  const QVariantMap form = a->aeAnnotationDictionaryRepresentation();
  EXPECT_EQ(form.value(QStringLiteral("annotationModificationDate")).toULongLong(), unixNow());
  EXPECT_EQ(form.value(QStringLiteral("annotationStyle")).toInt(), 4);
  EXPECT_EQ(form.value(QStringLiteral("futureProofing5")), QStringLiteral("One"));
  advance(100);
  auto b = insert(QStringLiteral("other"));
  b->deserializeFromDictionary(form, true);
  EXPECT_EQ(b->aeAnnotationDictionaryRepresentation(), form);
  EXPECT_EQ(b->userModificationDate()->timeIntervalSince1970(),
            double(form.value(QStringLiteral("annotationModificationDate")).toULongLong()))
      << "a row without user date takes the modification date";

  a->setAnnotationDeleted(true);
  const QVariantMap tombstone = a->aeAnnotationDictionaryRepresentation();
  QStringList keys = tombstone.keys();
  keys.sort();
  EXPECT_EQ(keys, (QStringList{"annotationAssetID", "annotationCreationDate", "annotationCreatorIdentifier",
                               "annotationDeleted", "annotationModificationDate", "annotationNote", "annotationType",
                               "annotationUuid", "plLocationRangeStart"}));
}

TEST_F(AnnotationDictionaryTest, TheLegacyFormRoundTripsTheReadersFields) {
  auto a = fullHighlight();
  a->setUserModificationDate(NSDate::date());
  const QVariantMap legacy = a->Paginet_dictionaryRepresentation();
  EXPECT_EQ(legacy.value(QStringLiteral("type")).toInt(), 3);
  EXPECT_EQ(legacy.value(QStringLiteral("highlightColor")).toInt(), 4);
  EXPECT_EQ(legacy.value(QStringLiteral("serverSyncUniqueId")), QStringLiteral("U-1"));
  EXPECT_EQ(legacy.value(QStringLiteral("lastModification")).toULongLong(), unixNow());
  advance(50);
  auto b = insert(QStringLiteral("x"));
  b->deserializeFromDictionary(legacy, true);
  EXPECT_EQ(b->annotationCreatorIdentifier(), kAEAnnotationCreatorIdentifierPaginet);
  EXPECT_EQ(b->annotationAssetID(), QStringLiteral("BOOK"));
  EXPECT_EQ(b->annotationUuid(), QStringLiteral("U-1"));
  EXPECT_EQ(b->annotationStyle(), 4);
  EXPECT_EQ(b->annotationType(), 2);
  EXPECT_EQ(b->annotationNote(), QStringLiteral("note"));
  EXPECT_EQ(b->annotationSelectedText(), QStringLiteral("quick fox"));
  EXPECT_EQ(b->annotationRepresentativeText(), QStringLiteral("The quick fox jumps."));
  EXPECT_EQ(b->plUserData(), QByteArray("\x01\x02", 2));
  EXPECT_EQ(b->plLocationRangeStart().toLongLong(), 17);
  EXPECT_EQ(b->Paginet_dictionaryRepresentation(), legacy);
}

TEST_F(AnnotationDictionaryTest, LegacyTypesAndColoursMapToKinds) {
  const struct {
    int type;
    int colour;
    int wantType;
    bool wantUnderline;
    const char *text;
  } cases[] = {
      {2, 0, 1, false, nullptr},                            // a bookmark
      {3, 0, 2, true, "t"},                                 // a highlight without colour is an underline
      {3, 5, 2, false, "t"},     {1, 0, 3, false, nullptr}, // the reading location
      {0, 2, 2, false, "t"},                                // no type: a selection makes a highlight
      {0, 2, 3, false, nullptr},
  };
  for (const auto &c : cases) {
    auto a = insert(QStringLiteral("B"));
    QVariantMap legacy{{QStringLiteral("bookDatabaseKey"), QStringLiteral("B")},
                       {QStringLiteral("type"), c.type},
                       {QStringLiteral("highlightColor"), c.colour},
                       {QStringLiteral("lastModification"), qulonglong(1300000000)}};
    if (c.text) legacy.insert(QStringLiteral("text"), QString::fromLatin1(c.text));
    a->deserializeFromDictionary(legacy, false);
    EXPECT_EQ(a->annotationType(), c.wantType) << c.type << "/" << c.colour;
    EXPECT_EQ(a->annotationIsUnderline(), c.wantUnderline) << c.type << "/" << c.colour;
    EXPECT_EQ(a->annotationCreationDate(), std::optional(NSDate::dateWithTimeIntervalSince1970(0)))
        << "a missing date is the epoch";
  }
}

TEST_F(AnnotationDictionaryTest, MissingUuidsAreMadeFromCreationTimeAndLocationData) {
  auto a = insert(QStringLiteral("B"));
  a->setAnnotationUuid(QString());
  a->setAnnotationCreationDate(NSDate::dateWithTimeIntervalSince1970(1300000000));
  EXPECT_EQ(a->validateAnnotationUuid(), QStringLiteral("1300000000-crc32(00000000)"));
  auto b = insert(QStringLiteral("B"));
  b->setAnnotationUuid(QString());
  b->setAnnotationCreationDate(NSDate::dateWithTimeIntervalSince1970(1300000000));
  b->setPlUserData(QByteArray("123456789"));
  EXPECT_EQ(b->validateAnnotationUuid(), QStringLiteral("1300000000-crc32(cbf43926)"));
  EXPECT_EQ(b->annotationUuid(), QStringLiteral("1300000000-crc32(cbf43926)")) << "kept";
  auto c = insert(QStringLiteral("B"));
  c->setAnnotationUuid(QString());
  c->setAnnotationType(3);
  EXPECT_EQ(c->validateAnnotationUuid(), QStringLiteral("Reading Location"));
}

TEST_F(AnnotationDictionaryTest, ServerCopiesWinOnlyWhenANewerSecond) {
  auto local = insert(QStringLiteral("B"), QStringLiteral("U"));
  local->setAnnotationNote(QStringLiteral("local"));
  local->setAnnotationModificationDate(NSDate::dateWithTimeIntervalSince1970(1300000000.6));
  const struct {
    qulonglong server;
    bool localNewer;
    const char *note;
  } cases[] = {
      {1299999999, true, "local"},
      {1300000000, false, "local"}, // the same second: nothing changes
      {1300000001, false, "server"},
  };
  for (const auto &c : cases) {
    const QVariantMap server{{QStringLiteral("annotationUuid"), QStringLiteral("U")},
                             {QStringLiteral("annotationAssetID"), QStringLiteral("B")},
                             {QStringLiteral("annotationCreatorIdentifier"), kAEAnnotationCreatorIdentifierLumora},
                             {QStringLiteral("annotationNote"), QStringLiteral("server")},
                             {QStringLiteral("annotationModificationDate"), c.server}};
    EXPECT_EQ(AEAnnotation::mergeAnnotation(local, server, moc), c.localNewer) << c.server;
    EXPECT_EQ(local->annotationNote(), QString::fromLatin1(c.note)) << c.server;
  }
  EXPECT_EQ(local->annotationModificationDate(), std::optional(NSDate::dateWithTimeIntervalSince1970(1300000001)));
  EXPECT_FALSE(AEAnnotation::mergeAnnotation(nullptr, {{QStringLiteral("annotationUuid"), QStringLiteral("V")}}, moc));
  EXPECT_EQ(moc->insertedObjects().size(), 1u) << "a dictionary without time makes no row";
}

TEST_F(AnnotationDictionaryTest, MergingAnAssetFindsCounterpartsByUuidAndTheGlobalRowByKind) {
  auto global = insert(QStringLiteral("B"), QStringLiteral("Reading Location"));
  global->setAnnotationType(3);
  global->setAnnotationModificationDate(NSDate::dateWithTimeIntervalSince1970(1300000000));
  auto newerHere = insert(QStringLiteral("B"), QStringLiteral("N"));
  newerHere->setAnnotationNote(QStringLiteral("mine"));
  save();
  auto dictionary = [](const char *uuid, int type, qulonglong time, const char *note) {
    return QVariantMap{{QStringLiteral("annotationUuid"), QString::fromLatin1(uuid)},
                       {QStringLiteral("annotationAssetID"), QStringLiteral("B")},
                       {QStringLiteral("annotationCreatorIdentifier"), kAEAnnotationCreatorIdentifierLumora},
                       {QStringLiteral("annotationType"), type},
                       {QStringLiteral("annotationNote"), QString::fromLatin1(note)},
                       {QStringLiteral("annotationModificationDate"), time}};
  };
  QVariantMap oldTombstone = dictionary("T", 2, daysAgo(91), "gone");
  oldTombstone.insert(QStringLiteral("annotationDeleted"), true);
  const QVariantList server{
      dictionary("other-uuid", 3, 1300000500, "page 9"), // the global row, whatever its UUID
      dictionary("N", 2, 1200000000, "older"),           dictionary("D", 2, daysAgo(1), "first"),
      dictionary("D", 2, daysAgo(0), "second"),          oldTombstone,
  };
  EXPECT_TRUE(AEAnnotation::mergeServerAnnotations(server, QStringLiteral("B"), moc));
  EXPECT_EQ(global->annotationNote(), QStringLiteral("page 9"));
  EXPECT_EQ(newerHere->annotationNote(), QStringLiteral("mine"));
  auto rows = AEAnnotation::annotationsWithUUIDInList({QStringLiteral("D")}, QStringLiteral("B"), moc);
  ASSERT_EQ(rows.size(), 1u) << "one row per UUID";
  EXPECT_EQ(rows[0]->annotationNote(), QStringLiteral("second"));
  EXPECT_TRUE(AEAnnotation::annotationsWithUUIDInList({QStringLiteral("T")}, QStringLiteral("B"), moc).empty())
      << "tombstones past 90 days are refused";
  EXPECT_EQ(AEAnnotation::annotationsForAssetID(QStringLiteral("B"), true, moc).size(), 3u);
}

TEST_F(AnnotationDictionaryTest, BulkExportsGiveUnixSecondsAndRecentTombstonesOnly) {
  auto live = fullHighlight();
  auto recent = insert(QStringLiteral("BOOK"), QStringLiteral("recent"));
  recent->setAnnotationDeleted(true);
  auto old = insert(QStringLiteral("BOOK"), QStringLiteral("old"));
  old->setAnnotationDeleted(true);
  old->setAnnotationModificationDate(NSDate::dateWithTimeIntervalSinceNow(-91 * 86400.0));
  save();
  const auto rows = AEAnnotation::modernDictionaryRepresentationForAnnotationsMatchingPredicate(
      AEAnnotation::predicateForAnnotationsWithAssetID(QStringLiteral("BOOK"), true), moc);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].value(QStringLiteral("annotationUuid")), QStringLiteral("U-1"));
  EXPECT_EQ(rows[0].value(QStringLiteral("annotationModificationDate")).toULongLong(), unixNow());
  EXPECT_EQ(rows[0].value(QStringLiteral("futureProofing5")), QStringLiteral("One"));
  EXPECT_EQ(rows[1].value(QStringLiteral("annotationUuid")), QStringLiteral("recent"));
  EXPECT_FALSE(rows[1].contains(QStringLiteral("annotationSelectedText"))) << "tombstones carry identity and dates";
}

TEST_F(AnnotationDictionaryTest, TheCompatibleExportNamesOldReaderRowsTheReadersWay) {
  const struct {
    const char *uuid;
    const char *creator;
    const char *version;
    bool legacy;
  } rows[] = {
      {"r2", "com~zelvar~Paginet", "2", true},
      {"rnone", "com.zelvar.Paginet", nullptr, true},
      {"r3", "com~zelvar~Paginet", "3", false},
      {"av", "com~zelvar~lumora[AV]", "2", false},
  };
  for (const auto &r : rows) {
    auto a = insert(QStringLiteral("BOOK"), QString::fromLatin1(r.uuid), QString::fromLatin1(r.creator));
    if (r.version) a->setAnnotationVersion(QString::fromLatin1(r.version));
    a->setAnnotationType(2);
  }
  save();
  const auto exported = AEAnnotation::compatibleDictionaryRepresentationForAnnotationsMatchingPredicate(nullptr, moc);
  ASSERT_EQ(exported.size(), 4u);
  QStringList order;
  for (const auto &row : exported) {
    const bool legacy = row.contains(QStringLiteral("serverSyncUniqueId"));
    const QString uuid =
        row.value(legacy ? QStringLiteral("serverSyncUniqueId") : QStringLiteral("annotationUuid")).toString();
    order << uuid;
    for (const auto &r : rows)
      if (uuid == QLatin1String(r.uuid)) {
        EXPECT_EQ(legacy, r.legacy) << r.uuid;
      }
    if (legacy) {
      EXPECT_EQ(row.value(QStringLiteral("type")).toInt(), 3) << "type 2 is the reader's 3";
      EXPECT_FALSE(row.contains(QStringLiteral("annotationCreatorIdentifier")));
      EXPECT_EQ(row.value(QStringLiteral("lastModification")).toULongLong(), unixNow());
    }
  }
  EXPECT_EQ(order.mid(0, 2), (QStringList{"r2", "rnone"})) << "legacy rows first";
}

} // namespace
