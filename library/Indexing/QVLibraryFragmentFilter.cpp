#include "Indexing/QVLibraryFragmentFilter.h"

QVFragmentFilterSpecification QVLibraryFragmentFilter::fragmentFilterSpecificationForDocumentLength(
    int length, const QVLibraryFragmentFilterSpecification &library) {
  return {{length, library.loadFactor, library.numberOfHashFunctions}, library.windowWidth};
}

void QVLibraryFragmentFilter::addDocument(const QString &text, const QString &identifier) {
  const auto specification =
      fragmentFilterSpecificationForDocumentLength(static_cast<int>(text.size()), m_specification);
  addFilter(std::make_shared<QVDocumentFragmentFilter>(text, specification), identifier);
}

void QVLibraryFragmentFilter::addFilter(QVDocumentFragmentFilterPtr filter, const QString &identifier) {
  if (filter) m_documents.insert(identifier, std::move(filter));
}

QSet<QString> QVLibraryFragmentFilter::candidateIdentifiersForQuery(const QString &query) const {
  QSet<QString> result;
  result.reserve(m_documents.size());
  for (auto it = m_documents.cbegin(); it != m_documents.cend(); ++it) {
    if (it.value()->mightContainFragment(query)) result.insert(it.key());
  }
  return result;
}

qsizetype QVLibraryFragmentFilter::indexSize() const {
  qsizetype total = 0;
  for (const auto &filter : m_documents)
    total += filter->indexSize();
  return total;
}

void QVLibraryFragmentFilter::encodeWithCoder(QVariantMap &coder) const {
  coder.insert(QStringLiteral("specification"),
               QByteArray(reinterpret_cast<const char *>(&m_specification), sizeof m_specification));
  QVariantMap documents;
  for (auto it = m_documents.cbegin(); it != m_documents.cend(); ++it) {
    QVariantMap document;
    it.value()->encodeWithCoder(document);
    documents.insert(it.key(), document);
  }
  coder.insert(QStringLiteral("identifiedDocuements"), documents);
}

QVLibraryFragmentFilterPtr QVLibraryFragmentFilter::initWithCoder(const QVariantMap &coder) {
  QVLibraryFragmentFilterSpecification specification;
  // The specification makes the filter of every document added later: one the constructors would
  // refuse makes the archive unusable.
  if (!QVReadSpecificationBlock(coder.value(QStringLiteral("specification")), &specification, sizeof specification) ||
      !QVFragmentFilterSpecificationFault(fragmentFilterSpecificationForDocumentLength(0, specification)).isEmpty()) {
    return nullptr;
  }
  auto library = std::make_shared<QVLibraryFragmentFilter>(specification);
  const QVariantMap documents = coder.value(QStringLiteral("identifiedDocuements")).toMap();
  for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
    QVDocumentFragmentFilterPtr filter = QVDocumentFragmentFilter::initWithCoder(it.value().toMap());
    if (!filter) return nullptr; // one bad document makes the archive unusable
    library->addFilter(std::move(filter), it.key());
  }
  return library;
}
