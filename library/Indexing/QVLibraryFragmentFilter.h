#pragma once
// Document filters by identifier: answers which documents might hold a fragment.

#include "Foundation/NSObjCRuntime.h"
#include "Indexing/QVDocumentFragmentFilter.h"

#include <QHash>
#include <QSet>
#include <QStringList>

struct QVLibraryFragmentFilterSpecification {
  float loadFactor = 1.0f;
  std::int32_t numberOfHashFunctions = 1;
  std::int32_t windowWidth = 4;
};
static_assert(sizeof(QVLibraryFragmentFilterSpecification) == 12);

class QVLibraryFragmentFilter;
using QVLibraryFragmentFilterPtr = std::shared_ptr<QVLibraryFragmentFilter>;

class QVLibraryFragmentFilter {
public:
  explicit QVLibraryFragmentFilter(const QVLibraryFragmentFilterSpecification &specification)
      : m_specification(specification) {}

  static QVFragmentFilterSpecification
  fragmentFilterSpecificationForDocumentLength(int length, const QVLibraryFragmentFilterSpecification &library);

  void addDocument(const QString &text, const QString &identifier);
  // Replaces any filter stored under the identifier.
  void addFilter(QVDocumentFragmentFilterPtr filter, const QString &identifier);

  bool containsDocumentWithIdentifier(const QString &identifier) const { return m_documents.contains(identifier); }
  NSUInteger documentCount() const { return static_cast<NSUInteger>(m_documents.size()); }
  QStringList allIdentifiers() const { return m_documents.keys(); }
  QSet<QString> candidateIdentifiersForQuery(const QString &query) const;
  // Bytes of all document filters.
  qsizetype indexSize() const;
  const QVLibraryFragmentFilterSpecification &specification() const { return m_specification; }

  void encodeWithCoder(QVariantMap &coder) const;
  static QVLibraryFragmentFilterPtr initWithCoder(const QVariantMap &coder);

private:
  QHash<QString, QVDocumentFragmentFilterPtr> m_documents;
  QVLibraryFragmentFilterSpecification m_specification;
};
