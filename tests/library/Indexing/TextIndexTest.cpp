#include "LumoraTest.h"

#include "Foundation/NSException.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"
#include "Indexing/QVTextIndex.h"
#include "UIKit/UIApplication.h"

#include <QRandomGenerator>

#include <atomic>
#include <cmath>
#include <limits>

using namespace lumora::test;

class TextIndexTest : public LumoraTest {};

TEST_F(TextIndexTest, SpecificationsAreChecked) {
  const auto provider = QVBloomFilterCharacterHashProvider();
  QVBloomFilter empty({0, 1.0f, 1}, provider);
  EXPECT_GE(empty.indexSize(), 1);
  EXPECT_EQ(empty.usageDescription(), QStringLiteral("0.00% of bits turned on."));
  const QVBloomFilterSpecification bad[] = {{-1, 1.0f, 1}, {10, 1.0f, 0}, {10, 1.0f, 8}, {10, 0.0f, 1}, {10, 1e30f, 1}};
  for (const auto &s : bad)
    EXPECT_THROW(QVBloomFilter(s, provider), NSException);
}

TEST_F(TextIndexTest, ProvidersAgreeAndKeysAreFound) {
  const QString word = QStringLiteral("window");
  const QVBloomFilterCharacterKey key{reinterpret_cast<const char16_t *>(word.utf16()), 6};
  std::uint64_t a[7], b[7];
  QVBloomFilterCharacterHashProvider()(&key, a, 7);
  QVBloomFilterStringHashProvider()(&word, b, 7);
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(a[i], b[i]);
  EXPECT_NE(a[0], a[1]);

  QVBloomFilter integers({100, 10.0f, 3}, QVBloomFilterIntegerHashProvider());
  for (std::uint64_t v = 0; v < 100; ++v)
    integers.addKey(&v);
  for (std::uint64_t v = 0; v < 100; ++v)
    EXPECT_TRUE(integers.mightContainKey(&v));
}

// Over a generated corpus of distinct keys the measured false-positive rate stays within the
// design bound (1 - e^(-k n / m))^k of the filter's real size, with room for sampling noise.
TEST_F(TextIndexTest, FalsePositiveRateWithinDesignBound) {
  QRandomGenerator random(20140301);
  auto randomWord = [&random] {
    QString w;
    const int length = 5 + static_cast<int>(random.bounded(6));
    for (int i = 0; i < length; ++i)
      w += QChar(u'a' + static_cast<char16_t>(random.bounded(26)));
    return w;
  };
  const struct {
    int insertions;
    float load;
    int hashes;
  } designs[] = {{5000, 10.0f, 3}, {5000, 10.0f, 7}, {5000, 4.0f, 2}, {2000, 1.0f, 1}};
  for (const auto &d : designs) {
    QVBloomFilter filter({d.insertions, d.load, d.hashes}, QVBloomFilterStringHashProvider());
    QSet<QString> inserted;
    while (inserted.size() < d.insertions) {
      const QString w = randomWord();
      if (!inserted.contains(w)) {
        inserted.insert(w);
        filter.addKey(&w);
      }
    }
    for (const QString &w : inserted)
      ASSERT_TRUE(filter.mightContainKey(&w));
    int probes = 0, positives = 0;
    while (probes < 20000) {
      const QString w = randomWord() + QStringLiteral("q");
      if (inserted.contains(w)) continue;
      ++probes;
      positives += filter.mightContainKey(&w) ? 1 : 0;
    }
    const double m = filter.indexSize() * 8.0;
    const double bound = std::pow(1.0 - std::exp(-d.hashes * d.insertions / m), d.hashes);
    const double rate = static_cast<double>(positives) / probes;
    EXPECT_LE(rate, bound * 1.25 + 0.002) << "k=" << d.hashes << " load=" << d.load << " bound=" << bound;
  }
}

TEST_F(TextIndexTest, DocumentWindows) {
  const QVFragmentFilterSpecification spec{{3, 1.0f, 1}, 4};
  QVDocumentFragmentFilter tiny(QStringLiteral("abc"), spec);
  EXPECT_FALSE(tiny.mightContainFragment(QStringLiteral("abcd")));
  EXPECT_TRUE(tiny.mightContainFragment(QStringLiteral("xyz")));

  QVDocumentFragmentFilter doc(QStringLiteral("the quick brown fox"), {{19, 8.0f, 4}, 4});
  for (const char *q : {"quick", "k bro", "fox", "the quick brown fox"})
    EXPECT_TRUE(doc.mightContainFragment(QString::fromUtf8(q))) << q;
  EXPECT_FALSE(doc.mightContainFragment(QStringLiteral("zebra crossing")));
}

TEST_F(TextIndexTest, CaseRulesAndNewlines) {
  const QString id = QStringLiteral("doc");
  QVTextIndex insensitive(QVTextIndexCaseInsensitive), sensitive(QVTextIndexCaseSensitive),
      variants(QVTextIndexCaseVariants);
  for (QVTextIndex *index : {&insensitive, &sensitive, &variants}) {
    index->indexTextUnit(QStringLiteral("Hello World\nof Tests"), id, true);
    index->indexTextUnit(QStringLiteral("Something else entirely"), QStringLiteral("other"), true);
  }
  EXPECT_TRUE(insensitive.candidateIdentifiersForStringQuery(QStringLiteral("WORLD")).contains(id));
  EXPECT_TRUE(variants.candidateIdentifiersForStringQuery(QStringLiteral("WORLD")).contains(id));
  EXPECT_TRUE(sensitive.candidateIdentifiersForStringQuery(QStringLiteral("World")).contains(id));
  EXPECT_TRUE(insensitive.candidateIdentifiersForStringQuery(QStringLiteral("world of")).contains(id));
  EXPECT_EQ(insensitive.textUnitCount(), 2u);
  insensitive.indexTextUnit(QStringLiteral("replaced text"), id, true);
  EXPECT_EQ(insensitive.textUnitCount(), 2u);
  EXPECT_TRUE(insensitive.candidateIdentifiersForStringQuery(QStringLiteral("replaced")).contains(id));
  EXPECT_FALSE(insensitive.isEmpty());
}

TEST_F(TextIndexTest, BackgroundIndexingAndArchives) {
  auto index = std::make_shared<QVTextIndex>(QVTextIndexCaseInsensitive);
  for (int i = 0; i < 20; ++i) {
    index->indexTextUnit(QStringLiteral("document number %1 about topic%2").arg(i).arg(i % 3), QString::number(i));
  }
  index->closeIndex();
  EXPECT_EQ(index->textUnitCount(), 20u);
  const QSet<QString> before = index->candidateIdentifiersForStringQuery(QStringLiteral("topic2"));
  for (int i = 2; i < 20; i += 3)
    EXPECT_TRUE(before.contains(QString::number(i)));

  QVariantMap archive;
  index->encodeWithCoder(archive);
  const QVTextIndexPtr decoded = QVTextIndex::initWithCoder(archive);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->caseRule(), QVTextIndexCaseInsensitive);
  EXPECT_EQ(decoded->candidateIdentifiersForStringQuery(QStringLiteral("topic2")), before);

  QVTextIndex::addTextIndex(index, QStringLiteral("main"));
  EXPECT_EQ(QVTextIndex::textIndexWithName(QStringLiteral("main")), index);
  QVTextIndex::addTextIndex(nullptr, QStringLiteral("none"));
  EXPECT_FALSE(QVTextIndex::textIndexWithName(QStringLiteral("none")));
  QVTextIndex::_lowMemoryWarning();
  EXPECT_FALSE(QVTextIndex::textIndexWithName(QStringLiteral("main")));
  // A memory warning empties the registry too.
  QVTextIndex::addTextIndex(decoded, QStringLiteral("decoded"));
  NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidReceiveMemoryWarningNotification);
  EXPECT_FALSE(QVTextIndex::textIndexWithName(QStringLiteral("decoded")));
}

// Background jobs submitted while another thread closes the index: every close returns, and the
// last one leaves every submitted unit indexed.
TEST_F(TextIndexTest, ClosingWhileIndexingFromAnotherThread) {
  auto index = std::make_shared<QVTextIndex>(QVTextIndexCaseSensitive);
  std::atomic<bool> submitting = true;
  const dispatch_queue_t submitter = dispatch_queue_create("submitter");
  dispatch_async(submitter, [index, &submitting] {
    for (int i = 0; i < 300; ++i) {
      index->indexTextUnit(QStringLiteral("unit %1 text").arg(i), QString::number(i));
      if (i % 7 == 0) index->indexTextUnit(QStringLiteral("sync %1").arg(i), QStringLiteral("s%1").arg(i), true);
    }
    submitting = false;
  });
  while (submitting)
    index->closeIndex();
  dispatch_sync(submitter, [] {});
  index->closeIndex();
  EXPECT_EQ(index->textUnitCount(), 300u + 43u);
}

TEST_F(TextIndexTest, BadArchivesAreRejected) {
  QVTextIndex index(QVTextIndexCaseSensitive);
  index.indexTextUnit(QStringLiteral("some text here"), QStringLiteral("a"), true);
  QVariantMap good;
  index.encodeWithCoder(good);
  ASSERT_TRUE(QVTextIndex::initWithCoder(good));

  // Rewrites the archived Bloom filter of document "a".
  auto withFilter = [&good](const std::function<void(QVariantMap &)> &edit) {
    QVariantMap archive = good;
    QVariantMap library = archive[QStringLiteral("library")].toMap();
    QVariantMap documents = library[QStringLiteral("identifiedDocuements")].toMap();
    QVariantMap document = documents[QStringLiteral("a")].toMap();
    QVariantMap filter = document[QStringLiteral("filter")].toMap();
    edit(filter);
    document[QStringLiteral("filter")] = filter;
    documents[QStringLiteral("a")] = document;
    library[QStringLiteral("identifiedDocuements")] = documents;
    archive[QStringLiteral("library")] = library;
    return archive;
  };
  auto specWith = [](std::int32_t insertions, float load, std::int32_t hashes) {
    const QVBloomFilterSpecification s{insertions, load, hashes};
    return QByteArray(reinterpret_cast<const char *>(&s), sizeof s);
  };
  const std::function<void(QVariantMap &)> edits[] = {
      [&](QVariantMap &f) { f[QStringLiteral("specification")] = specWith(10, 1.0f, 9); },
      [&](QVariantMap &f) { f[QStringLiteral("specification")] = specWith(10, 1.0f, -3); },
      [&](QVariantMap &f) { f[QStringLiteral("specification")] = specWith(10, -1.0f, 1); },
      [&](QVariantMap &f) { f[QStringLiteral("specification")] = QByteArray(8, '\1'); },
      [&](QVariantMap &f) { f[QStringLiteral("bytes")] = QByteArray(); },
      [&](QVariantMap &f) { f.remove(QStringLiteral("bytes")); },
  };
  for (const auto &edit : edits)
    EXPECT_FALSE(QVTextIndex::initWithCoder(withFilter(edit)));
  QVariantMap shortLibrary = good;
  QVariantMap library = shortLibrary[QStringLiteral("library")].toMap();
  library[QStringLiteral("specification")] = QByteArray(4, '\0');
  shortLibrary[QStringLiteral("library")] = library;
  EXPECT_FALSE(QVTextIndex::initWithCoder(shortLibrary));
}

// The library's own specification makes every filter added after decoding: values the
// constructors refuse, or sizes out of bounds, make the archive unusable instead of raising (or
// worse) at the next indexing.
TEST_F(TextIndexTest, BadLibrarySpecificationsAreRejected) {
  QVTextIndex index(QVTextIndexCaseSensitive);
  index.indexTextUnit(QStringLiteral("some text here"), QStringLiteral("a"), true);
  QVariantMap good;
  index.encodeWithCoder(good);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const QVLibraryFragmentFilterSpecification bad[] = {
      {1.0f, 0, 4}, {1.0f, 8, 4},  {1.0f, -1, 4}, {0.0f, 1, 4}, {-2.0f, 1, 4}, {nan, 1, 4},
      {inf, 1, 4},  {1e30f, 1, 4}, {65.0f, 1, 4}, {1.0f, 1, 0}, {1.0f, 1, -7},
  };
  auto withSpecification = [&good](const QVLibraryFragmentFilterSpecification &s) {
    QVariantMap archive = good;
    QVariantMap library = archive[QStringLiteral("library")].toMap();
    library[QStringLiteral("specification")] = QByteArray(reinterpret_cast<const char *>(&s), sizeof s);
    archive[QStringLiteral("library")] = library;
    return archive;
  };
  for (const auto &s : bad) {
    SCOPED_TRACE(testing::Message() << s.loadFactor << " " << s.numberOfHashFunctions << " " << s.windowWidth);
    EXPECT_FALSE(QVTextIndex::initWithCoder(withSpecification(s)));
  }
  // The largest sound one decodes and indexes.
  const QVTextIndexPtr decoded = QVTextIndex::initWithCoder(withSpecification({64.0f, 7, 1}));
  ASSERT_TRUE(decoded);
  decoded->indexTextUnit(QStringLiteral("more text"), QStringLiteral("b"), true);
  EXPECT_TRUE(decoded->candidateIdentifiersForStringQuery(QStringLiteral("more")).contains(QStringLiteral("b")));
}
