#include "Indexing/QVBloomFilter.h"

#include "Foundation/NSException.h"

#include <QByteArray>

#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr std::uint64_t kSeeds[QVBloomFilterMaxHashFunctions] = {
    0x1AFA82F3983E0FA2ULL, 0x7E132804DADB4424ULL, 0x9563F4E52A1C7B0FULL, 0x7A00CF0D50391521ULL,
    0xF77A829AD0BAFF94ULL, 0xB65119699B273624ULL, 0x3D9CC1A1831D9AFCULL,
};

void hashCharacters(const char16_t *c, std::int32_t n, std::uint64_t *hashes, int count) {
  for (int i = 0; i < count; ++i) {
    std::uint64_t h = kSeeds[i];
    for (std::int32_t j = 0; j < n; ++j)
      h = h * 33 + c[(i + j) % n];
    hashes[i] = h;
  }
}

// The allocator hands out blocks in steps of 16 bytes; the filter uses the whole block.
std::size_t goodAllocationSize(std::size_t size) { return (size + 15) & ~std::size_t(15); }

[[noreturn]] void fail(const QString &message) { NSException::raise(NSInternalInconsistencyException, message); }

} // namespace

QString QVBloomFilterSpecificationFault(const QVBloomFilterSpecification &s) {
  if (s.expectedNumberOfInsertions < 0) return QStringLiteral("expectedNumberOfInsertions should be >= 0.");
  if (s.numberOfHashFunctions <= 0) return QStringLiteral("numberOfHashFunctions should be > 0.");
  if (s.numberOfHashFunctions > QVBloomFilterMaxHashFunctions) {
    return QStringLiteral("numberOfHashFunctions should be <= %1.").arg(QVBloomFilterMaxHashFunctions);
  }
  if (!(s.loadFactor > 0.0f) || !std::isfinite(s.loadFactor)) return QStringLiteral("loadFactor should be > 0.0.");
  if (s.loadFactor > QVBloomFilterMaxLoadFactor) {
    return QStringLiteral("loadFactor should be <= %1.").arg(double(QVBloomFilterMaxLoadFactor));
  }
  return {};
}

const QVBloomFilterHashProvider &QVBloomFilterCharacterHashProvider() {
  static const QVBloomFilterHashProvider provider = [](const void *key, std::uint64_t *hashes, int count) {
    const auto *k = static_cast<const QVBloomFilterCharacterKey *>(key);
    hashCharacters(k->characters, k->length, hashes, count);
  };
  return provider;
}

const QVBloomFilterHashProvider &QVBloomFilterStringHashProvider() {
  static const QVBloomFilterHashProvider provider = [](const void *key, std::uint64_t *hashes, int count) {
    const auto *s = static_cast<const QString *>(key);
    hashCharacters(reinterpret_cast<const char16_t *>(s->utf16()), static_cast<std::int32_t>(s->size()), hashes, count);
  };
  return provider;
}

const QVBloomFilterHashProvider &QVBloomFilterIntegerHashProvider() {
  static const QVBloomFilterHashProvider provider = [](const void *key, std::uint64_t *hashes, int count) {
    const std::uint64_t v = *static_cast<const std::uint64_t *>(key);
    for (int i = 0; i < count; ++i)
      hashes[i] = v * 33 + kSeeds[i];
  };
  return provider;
}

QVBloomFilter::QVBloomFilter(const QVBloomFilterSpecification &specification, QVBloomFilterHashProvider hashProvider)
    : m_hashProvider(std::move(hashProvider)), m_specification(specification) {
  if (const QString fault = QVBloomFilterSpecificationFault(specification); !fault.isEmpty()) fail(fault);
  // At most 2^31 insertions times 64 bits: the conversion is always in range.
  const float q = static_cast<float>(specification.expectedNumberOfInsertions) * specification.loadFactor * 0.125f;
  const std::size_t requested = q < 1.0f ? 1 : static_cast<std::size_t>(q);
  m_bytes.assign(goodAllocationSize(requested), 0);
}

QVBloomFilter::QVBloomFilter(const QVBloomFilterSpecification &specification, std::vector<std::uint8_t> bytes)
    : m_hashProvider(QVBloomFilterCharacterHashProvider()), m_specification(specification), m_bytes(std::move(bytes)) {}

template <typename Visit> bool QVBloomFilter::forEachBit(const void *key, Visit visit) const {
  std::uint64_t hashes[QVBloomFilterMaxHashFunctions];
  const int count = m_specification.numberOfHashFunctions;
  m_hashProvider(key, hashes, count);
  const std::uint64_t bits = static_cast<std::uint64_t>(m_bytes.size()) * 8;
  for (int i = 0; i < count; ++i) {
    const std::uint64_t position = hashes[i] % bits;
    if (!visit(position / 8, static_cast<std::uint8_t>(1u << (position % 8)))) return false;
  }
  return true;
}

void QVBloomFilter::addKey(const void *key) {
  forEachBit(key, [this](std::uint64_t byte, std::uint8_t mask) {
    m_bytes[byte] |= mask;
    return true;
  });
}

bool QVBloomFilter::mightContainKey(const void *key) const {
  return forEachBit(key, [this](std::uint64_t byte, std::uint8_t mask) { return (m_bytes[byte] & mask) != 0; });
}

QString QVBloomFilter::usageDescription() const {
  std::uint64_t set = 0;
  for (std::uint8_t b : m_bytes)
    set += static_cast<std::uint64_t>(std::popcount(b));
  const double percent = 100.0 * static_cast<double>(set) / (static_cast<double>(m_bytes.size()) * 8.0);
  return QString::asprintf("%.2f%% of bits turned on.", percent);
}

void QVBloomFilter::encodeWithCoder(QVariantMap &coder) const {
  coder.insert(QStringLiteral("specification"),
               QByteArray(reinterpret_cast<const char *>(&m_specification), sizeof m_specification));
  coder.insert(QStringLiteral("bytes"),
               QByteArray(reinterpret_cast<const char *>(m_bytes.data()), static_cast<qsizetype>(m_bytes.size())));
}

bool QVReadSpecificationBlock(const QVariant &block, void *out, size_t size) {
  if (block.metaType() != QMetaType::fromType<QByteArray>()) return false;
  const QByteArray bytes = block.toByteArray();
  if (static_cast<size_t>(bytes.size()) != size) return false;
  std::memcpy(out, bytes.constData(), size);
  return true;
}

QVBloomFilterPtr QVBloomFilter::initWithCoder(const QVariantMap &coder) {
  QVBloomFilterSpecification specification;
  if (!QVReadSpecificationBlock(coder.value(QStringLiteral("specification")), &specification, sizeof specification)) {
    return nullptr;
  }
  if (!QVBloomFilterSpecificationFault(specification).isEmpty()) return nullptr;
  const QVariant bits = coder.value(QStringLiteral("bytes"));
  if (bits.metaType() != QMetaType::fromType<QByteArray>()) return nullptr;
  const QByteArray bytes = bits.toByteArray();
  if (bytes.isEmpty()) return nullptr;
  std::vector<std::uint8_t> vector(bytes.begin(), bytes.end());
  return QVBloomFilterPtr(new QVBloomFilter(specification, std::move(vector)));
}
