#pragma once
// A Bloom filter: a bit vector and up to seven hash functions from a pluggable provider. Archives
// itself as a map of byte blocks; a decoded filter uses the character hash provider.

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct QVBloomFilterSpecification {
  std::int32_t expectedNumberOfInsertions = 0; // at least 0
  float loadFactor = 1.0f;                     // bits per expected insertion, above 0, at most 64
  std::int32_t numberOfHashFunctions = 1;      // 1 to 7
};
static_assert(sizeof(QVBloomFilterSpecification) == 12);

// The key of the character provider: UTF-16 code units in place.
struct QVBloomFilterCharacterKey {
  const char16_t *characters = nullptr;
  std::int32_t length = 0;
};

// Writes `count` hashes of the key at `key` into `hashes`.
using QVBloomFilterHashProvider = std::function<void(const void *key, std::uint64_t *hashes, int count)>;

inline constexpr int QVBloomFilterMaxHashFunctions = 7;
// Far beyond any useful design (seven functions at 64 bits per key miss once in 10^12); keeps the
// filter's size in range for any insertion count.
inline constexpr float QVBloomFilterMaxLoadFactor = 64.0f;

// Why a specification is unusable, or empty when it is sound.
QString QVBloomFilterSpecificationFault(const QVBloomFilterSpecification &specification);

// Multiply-by-33 over the code units from a seed per function; function i reads the key rotated
// left by i units.
const QVBloomFilterHashProvider &QVBloomFilterCharacterHashProvider();
// The character provider on a QString's code units (the key points to a QString).
const QVBloomFilterHashProvider &QVBloomFilterStringHashProvider();
// v x 33 + seed i for an unsigned 64-bit v (the key points to a std::uint64_t).
const QVBloomFilterHashProvider &QVBloomFilterIntegerHashProvider();

class QVBloomFilter;
using QVBloomFilterPtr = std::shared_ptr<QVBloomFilter>;

class QVBloomFilter {
public:
  // An invalid specification is a programming error: NSInternalInconsistencyException.
  QVBloomFilter(const QVBloomFilterSpecification &specification, QVBloomFilterHashProvider hashProvider);

  void addKey(const void *key);
  bool mightContainKey(const void *key) const;

  int indexSize() const { return static_cast<int>(m_bytes.size()); }
  QString usageDescription() const;
  const QVBloomFilterSpecification &specification() const { return m_specification; }

  void encodeWithCoder(QVariantMap &coder) const;
  // Null for an archive that is not a sound filter (bad specification, missing or empty bits).
  static QVBloomFilterPtr initWithCoder(const QVariantMap &coder);

private:
  QVBloomFilter(const QVBloomFilterSpecification &specification, std::vector<std::uint8_t> bytes);
  template <typename Visit> bool forEachBit(const void *key, Visit visit) const;

  QVBloomFilterHashProvider m_hashProvider;
  QVBloomFilterSpecification m_specification;
  std::vector<std::uint8_t> m_bytes;
};

// Reads a fixed-size structure from an archive block; false when the block has another length.
bool QVReadSpecificationBlock(const QVariant &block, void *out, size_t size);
