#pragma once
// The Bloom filter of one document: every overlapping window of a fixed number of UTF-16 code
// units of its text.

#include "Indexing/QVBloomFilter.h"

struct QVFragmentFilterSpecification {
  QVBloomFilterSpecification bloomFilterSpecification;
  std::int32_t windowWidth = 4; // window length in UTF-16 code units, above 0
};

// Why a specification is unusable, or empty when it is sound.
QString QVFragmentFilterSpecificationFault(const QVFragmentFilterSpecification &specification);
static_assert(sizeof(QVFragmentFilterSpecification) == 16);

class QVDocumentFragmentFilter;
using QVDocumentFragmentFilterPtr = std::shared_ptr<QVDocumentFragmentFilter>;

class QVDocumentFragmentFilter {
public:
  // An invalid specification is a programming error: NSInternalInconsistencyException.
  QVDocumentFragmentFilter(const QString &document, const QVFragmentFilterSpecification &specification);

  // True when every window of the fragment might be in the document; a fragment shorter than
  // the window cannot be told and answers true.
  bool mightContainFragment(const QString &fragment) const;

  int indexSize() const { return m_filter->indexSize(); }
  QString usageDescription() const { return m_filter->usageDescription(); }
  const QVFragmentFilterSpecification &specification() const { return m_specification; }

  void encodeWithCoder(QVariantMap &coder) const;
  static QVDocumentFragmentFilterPtr initWithCoder(const QVariantMap &coder);

private:
  QVDocumentFragmentFilter(QVBloomFilterPtr filter, const QVFragmentFilterSpecification &specification)
      : m_filter(std::move(filter)), m_specification(specification) {}

  QVBloomFilterPtr m_filter;
  QVFragmentFilterSpecification m_specification;
};
