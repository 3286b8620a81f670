#include "Indexing/QVDocumentFragmentFilter.h"

#include "Foundation/NSException.h"

namespace {

const char16_t *codeUnits(const QString &text) { return reinterpret_cast<const char16_t *>(text.utf16()); }

} // namespace

QVDocumentFragmentFilter::QVDocumentFragmentFilter(const QString &document,
                                                   const QVFragmentFilterSpecification &filterSpec)
    : m_filter(std::make_shared<QVBloomFilter>(filterSpec.bloomFilterSpecification,
                                               QVBloomFilterCharacterHashProvider())),
      m_filterSpec(filterSpec) {
  if (filterSpec.windowWidth <= 0) {
    NSException::raise(NSInternalInconsistencyException, QStringLiteral("windowWidth should be > 0."));
  }
  const qsizetype w = filterSpec.windowWidth;
  const char16_t *units = codeUnits(document);
  for (qsizetype p = 0; p + w <= document.size(); ++p) {
    const QVBloomFilterCharacterKey key{units + p, static_cast<std::int32_t>(w)};
    m_filter->addKey(&key);
  }
}

bool QVDocumentFragmentFilter::mightContainFragment(const QString &fragment) const {
  const qsizetype w = m_filterSpec.windowWidth;
  if (fragment.size() < w) return true;
  const char16_t *units = codeUnits(fragment);
  for (qsizetype p = 0; p + w <= fragment.size(); ++p) {
    const QVBloomFilterCharacterKey key{units + p, static_cast<std::int32_t>(w)};
    if (!m_filter->mightContainKey(&key)) return false;
  }
  return true;
}

void QVDocumentFragmentFilter::encodeWithCoder(QVariantMap &coder) const {
  coder.insert(QStringLiteral("filterSpec"),
               QByteArray(reinterpret_cast<const char *>(&m_filterSpec), sizeof m_filterSpec));
  QVariantMap filter;
  m_filter->encodeWithCoder(filter);
  coder.insert(QStringLiteral("filter"), filter);
}

QVDocumentFragmentFilterPtr QVDocumentFragmentFilter::initWithCoder(const QVariantMap &coder) {
  QVFragmentFilterSpecification filterSpec;
  if (!QVReadSpecificationBlock(coder.value(QStringLiteral("filterSpec")), &filterSpec, sizeof filterSpec) ||
      filterSpec.windowWidth <= 0) {
    return nullptr;
  }
  QVBloomFilterPtr filter = QVBloomFilter::initWithCoder(coder.value(QStringLiteral("filter")).toMap());
  if (!filter) return nullptr;
  return QVDocumentFragmentFilterPtr(new QVDocumentFragmentFilter(std::move(filter), filterSpec));
}
