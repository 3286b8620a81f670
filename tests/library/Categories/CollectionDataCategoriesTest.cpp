#include "LumoraTest.h"

#include "Categories/NSArray+QVAdditions.h"
#include "Categories/NSData+QVAdditions.h"
#include "Files/NSFileManager+QVAdditions.h"
#include "Foundation/NSDataCompression.h"
#include "Views/UIColor+QVAdditions.h"

#include <QDir>
#include <QFile>

using namespace lumora::test;

class CollectionDataCategoriesTest : public LumoraTest {};

namespace {

QVariantMap row(const char *key, const QVariant &value) { return {{QString::fromLatin1(key), value}}; }

QStringList names(const QVariantList &rows) {
  QStringList out;
  for (const QVariant &r : rows)
    out << r.toMap().value(QStringLiteral("name")).toString();
  return out;
}

} // namespace

TEST_F(CollectionDataCategoriesTest, SortedSearch) {
  const QVariantList sorted{row("n", 1), row("n", 3), row("n", 3), row("n", 3), row("n", 7)};
  const struct {
    int value;
    NSInteger index;
  } cases[] = {{0, NSNotFound}, {1, 0}, {3, 1}, {5, NSNotFound}, {7, 4}, {9, NSNotFound}};
  for (const auto &c : cases)
    EXPECT_EQ(QV::indexOfObjectWithValue(sorted, c.value, QStringLiteral("n")), c.index) << c.value;
  EXPECT_EQ(QV::indexOfObjectWithValue({}, 1, QStringLiteral("n")), NSNotFound);
  EXPECT_EQ(QV::qvReversedArray({1, 2, 3}), (QVariantList{3, 2, 1}));
  EXPECT_FALSE(QV::firstObject({}).isValid());
  EXPECT_TRUE(QV::containsStringCaseInsensitive({QStringLiteral("Alpha")}, QStringLiteral("ALPHA")));
}

TEST_F(CollectionDataCategoriesTest, MergeFilters) {
  const QVariantList rows{
      row("name", QStringLiteral("d")), row("name", QStringLiteral("b")), row("other", 1),
      row("name", QStringLiteral("")),  row("name", QStringLiteral("b")), row("name", QStringLiteral("a"))};
  const QStringList filter{QStringLiteral("c"), QStringLiteral("b")};
  const auto kept = QV::arrayOfObjectsContainingMatchingKey(rows, QStringLiteral("name"), filter);
  ASSERT_TRUE(kept);
  EXPECT_EQ(names(*kept), (QStringList{"b", "b"}));
  EXPECT_EQ(names(QV::arrayRemovingObjectsByKey(rows, QStringLiteral("name"), filter)),
            (QStringList{"", "", "a", "d"}));
  EXPECT_FALSE(QV::arrayOfObjectsContainingMatchingKey(rows, QStringLiteral("name"), {}));
  EXPECT_EQ(QV::arrayRemovingObjectsByKey(rows, QStringLiteral("name"), {}), rows);
  EXPECT_EQ(QV::arrayRemovingMatchingStrings({QStringLiteral("z"), QStringLiteral("x"), QStringLiteral("y")},
                                             {QStringLiteral("y")}),
            (QVariantList{QStringLiteral("x"), QStringLiteral("z")}));
}

TEST_F(CollectionDataCategoriesTest, Base64) {
  const struct {
    const char *text;
    std::optional<QByteArray> bytes;
  } cases[] = {
      {"TWFu", QByteArray("Man")},
      {"TW E=\n", QByteArray("Ma")},
      {"T=W=F=u", QByteArray("Man")},
      {"TQ==", QByteArray("M")},
      {"T", std::nullopt},
      {"TW*u", std::nullopt},
      {"", QByteArray()},
      {"TWFuTQ", QByteArray("ManM")},
  };
  for (const auto &c : cases)
    EXPECT_EQ(QV::dataWithBase64EncodedString(QString::fromLatin1(c.text)), c.bytes) << c.text;
  EXPECT_FALSE(QV::dataWithBase64EncodedString(QStringLiteral("TWF\u00E9")));
  EXPECT_FALSE(QV::dataWithBase64EncodedString(QString()));
  EXPECT_EQ(QV::base64Encoding("M"), QStringLiteral("TQ=="));
  EXPECT_EQ(QV::base64Encoding("Ma"), QStringLiteral("TWE="));
  EXPECT_EQ(QV::base64Encoding(QByteArray()), QStringLiteral(""));
}

TEST_F(CollectionDataCategoriesTest, RawDeflate) {
  const QByteArray text = QByteArray("course notes ").repeated(1000);
  const auto deflated = QV::gzipDeflate(text);
  ASSERT_TRUE(deflated);
  EXPECT_LT(deflated->size(), text.size());
  EXPECT_EQ(QV::gzipInflate(*deflated), std::optional<QByteArray>(text));
  EXPECT_EQ(QV::gzipDeflate(QByteArray()), std::optional<QByteArray>(QByteArray()));
  const auto wrapped = NSDataCompression::gzip(text);
  ASSERT_TRUE(wrapped);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(QV::gzipInflate(*wrapped));
  const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
  EXPECT_TRUE(log.contains(QStringLiteral("] gzipInflate: "))) << log.toStdString();
  EXPECT_FALSE(QV::gzipInflate(deflated->left(deflated->size() / 2)));
  // A bomb: 65 MiB of zeros inflates past the cap and is refused.
  const auto bomb = QV::gzipDeflate(QByteArray(65 * 1024 * 1024, '\0'));
  ASSERT_TRUE(bomb);
  EXPECT_FALSE(QV::gzipInflate(*bomb));
}

TEST_F(CollectionDataCategoriesTest, FileNamesAndErrorDump) {
  const QString dir = dataDir();
  for (const char *name : {"notes.txt", "notes 1.txt", "README"}) {
    QFile f(dir + QLatin1Char('/') + QString::fromLatin1(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  const auto manager = NSFileManager::defaultManager();
  EXPECT_EQ(QV::nonCollidingNameForFileName(*manager, QStringLiteral("notes.txt"), dir), QStringLiteral("notes 2.txt"));
  EXPECT_EQ(QV::nonCollidingNameForFileName(*manager, QStringLiteral("README"), dir), QStringLiteral("README 1."));
  EXPECT_EQ(QV::nonCollidingNameForFileName(*manager, QStringLiteral("new.txt"), dir), QStringLiteral("new.txt"));
  EXPECT_TRUE(QV::isDirectoryPath(dir));
  EXPECT_FALSE(QV::isDirectoryPath(dir + QStringLiteral("/README")));
  EXPECT_EQ(QV::indexForIndexPath(nullptr), NSNotFound);

  const auto sub = NSError::errorWithDomain(QStringLiteral("sub"), 2);
  const auto error = NSError::errorWithDomain(QStringLiteral("top"), 1,
                                              {{NSDetailedErrorsKey, QVariantList{QVariant::fromValue(sub), 5}}});
  testing::internal::CaptureStderr();
  QV::logRecursively(error);
  const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
  // Each entry is a line of the platform log, the sub-error dumped in turn.
  for (const char *line : {"] NSError ", "] ----------------------- Sub-errors: 002\n", "] Not an NSError: 5\n",
                           "] -----------------------\n"})
    EXPECT_TRUE(log.contains(QLatin1String(line))) << line << "\n" << log.toStdString();
  EXPECT_EQ(log.count(QStringLiteral("] NSError ")), 2) << log.toStdString();
}

TEST_F(CollectionDataCategoriesTest, ColoursFromHexValues) {
  CGFloat r = 0, g = 0, b = 0, a = 0;
  ASSERT_TRUE(QV::colorWithHexValue(0x12FF8000)->getRed(&r, &g, &b, &a));
  EXPECT_FLOAT_EQ(r, 1.0);
  EXPECT_FLOAT_EQ(g, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(b, 0.0);
  EXPECT_FLOAT_EQ(a, 1.0);
  ASSERT_TRUE(QV::colorWithARGBHexValue(0x80FF0000)->getRed(&r, &g, &b, &a));
  EXPECT_FLOAT_EQ(a, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(r, 1.0);
  EXPECT_EQ(QV::hexValue(UIColor::colorWithWhite(1.0, 1.0)), QStringLiteral("FFFFFF"));
  EXPECT_EQ(QV::hexValue(QV::colorWithHexValue(0x1A2B3C)), QStringLiteral("1A2B3C"));
  EXPECT_FLOAT_EQ(QV::brightness(UIColor::whiteColor()), 1.0f);
  EXPECT_FLOAT_EQ(QV::brightness(UIColor::colorWithWhite(1.0, 0.0)), 0.0f);

  ASSERT_TRUE(QV::colorWithModifier(UIColor::colorWithRed(0.8, 0.4, 0.2, 0.5), 1.5f)->getRed(&r, &g, &b, &a));
  EXPECT_NEAR(r, 1.0, 1e-6);
  EXPECT_NEAR(g, 0.6, 1e-6);
  EXPECT_NEAR(b, 0.3, 1e-6);
  EXPECT_NEAR(a, 0.5, 1e-6);
  ASSERT_TRUE(QV::colorWithModifier(UIColor::colorWithRed(0.8, 0.4, 0.2, 0.5), 0.0f)->getRed(&r, &g, &b, &a));
  EXPECT_EQ(r + g + b, 0.0);
  EXPECT_NEAR(a, 0.5, 1e-6);
}
