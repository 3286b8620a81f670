#include "Indexing/QVDocumentFragmentFilter.h"

#include "Foundation/NSException.h"

namespace {

const char16_t *codeUnits(const QString &text) { return reinterpret_cast<const char16_t *>(text.utf16()); }

} // namespace

QString QVFragmentFilterSpecificationFault(const QVFragmentFilterSpecification &specification) {
  if (QString fault = QVBloomFilterSpecificationFault(specification.bloomFilterSpecification); !fault.isEmpty()) {
    return fault;
  }
  if (specification.windowWidth <= 0) return QStringLiteral("windowWidth should be > 0.");
  return {};
}

QVDocumentFragmentFilter::QVDocumentFragmentFilter(const QString &document,
                                                   const QVFragmentFilterSpecification &specification)
    : m_filter(std::make_shared<QVBloomFilter>(specification.bloomFilterSpecification,
                                               QVBloomFilterCharacterHashProvider())),
      m_specification(specification) {
  if (const QString fault = QVFragmentFilterSpecificationFault(specification); !fault.isEmpty()) {
    NSException::raise(NSInternalInconsistencyException, fault);
  }
  const qsizetype w = specification.windowWidth;
  const char16_t *units = codeUnits(document);
  for (qsizetype p = 0; p + w <= document.size(); ++p) {
    const QVBloomFilterCharacterKey key{units + p, static_cast<std::int32_t>(w)};
    m_filter->addKey(&key);
  }
}

bool QVDocumentFragmentFilter::mightContainFragment(const QString &fragment) const {
  const qsizetype w = m_specification.windowWidth;
  if (fragment.size() < w) return true;
  const char16_t *units = codeUnits(fragment);
  for (qsizetype p = 0; p + w <= fragment.size(); ++p) {
    const QVBloomFilterCharacterKey key{units + p, static_cast<std::int32_t>(w)};
    if (!m_filter->mightContainKey(&key)) return false;
  }
  return true;
}

void QVDocumentFragmentFilter::encodeWithCoder(QVariantMap &coder) const {
  coder.insert(QStringLiteral("specification"),
               QByteArray(reinterpret_cast<const char *>(&m_specification), sizeof m_specification));
  QVariantMap filter;
  m_filter->encodeWithCoder(filter);
  coder.insert(QStringLiteral("filter"), filter);
}

QVDocumentFragmentFilterPtr QVDocumentFragmentFilter::initWithCoder(const QVariantMap &coder) {
  QVFragmentFilterSpecification specification;
  if (!QVReadSpecificationBlock(coder.value(QStringLiteral("specification")), &specification, sizeof specification) ||
      !QVFragmentFilterSpecificationFault(specification).isEmpty()) {
    return nullptr;
  }
  QVBloomFilterPtr filter = QVBloomFilter::initWithCoder(coder.value(QStringLiteral("filter")).toMap());
  if (!filter) return nullptr;
  return QVDocumentFragmentFilterPtr(new QVDocumentFragmentFilter(std::move(filter), specification));
}
