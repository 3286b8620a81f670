#pragma once
// A candidate full-text index: document fragment filters under a case rule, indexing in the
// background or synchronously, and a process-wide registry of named indexes. A query answers every
// document that holds it (under the case rule) and perhaps a few that do not.

#include "Indexing/QVLibraryFragmentFilter.h"

#include <future>
#include <mutex>

enum QVTextIndexCaseRule : std::int32_t {
  QVTextIndexCaseSensitive = 0,
  QVTextIndexCaseInsensitive = 1,
  QVTextIndexCaseVariants = 2, // any other value behaves as this one
};

class QVTextIndex;
using QVTextIndexPtr = std::shared_ptr<QVTextIndex>;

class QVTextIndex {
public:
  explicit QVTextIndex(std::int32_t caseRule);
  ~QVTextIndex(); // waits for background jobs
  QVTextIndex(const QVTextIndex &) = delete;
  QVTextIndex &operator=(const QVTextIndex &) = delete;

  static QVTextIndexPtr textIndexWithName(const QString &name);
  static void addTextIndex(const QVTextIndexPtr &index, const QString &name);
  static void removeTextIndexWithName(const QString &name);
  // Empties the registry (the memory warning's handler).
  static void _lowMemoryWarning();

  std::int32_t caseRule() const { return m_caseRule; }

  void indexTextUnit(const QString &text, const QString &identifier, bool indexSynchronously);
  void indexTextUnit(const QString &text, const QString &identifier) { indexTextUnit(text, identifier, false); }

  QSet<QString> candidateIdentifiersForStringQuery(const QString &query);
  QSet<QString> _candidateIdentifiersForStringQueries(const QStringList &queries);

  bool containsTextUnitWithIdentifier(const QString &identifier);
  NSUInteger textUnitCount();
  QStringList allIdentifiers();
  bool isEmpty();
  // Bytes of all document filters.
  qsizetype indexSize();

  // Waits for every background job submitted so far.
  void closeIndex();

  void encodeWithCoder(QVariantMap &coder);
  // Null for an archive that is not a sound index.
  static QVTextIndexPtr initWithCoder(const QVariantMap &coder);

private:
  void addToLibrary(const QString &text, const QString &identifier);
  void _waitAndCleanupDispatchGroup();

  std::int32_t m_caseRule;
  QVLibraryFragmentFilterPtr m_library;
  std::recursive_mutex m_monitor;
  // PRIVATE SHIM: background jobs run as std::async tasks until the platform's dispatch groups
  // exist; the group is the list of their futures.
  std::vector<std::future<void>> m_indexingDispatchGroup;
  std::recursive_mutex m_indexingDispatchGroupLock;
};
