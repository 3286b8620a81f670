#pragma once
// A candidate full-text index: document fragment filters under a case rule, indexing in the
// background or synchronously, and a process-wide registry of named indexes. A query answers every
// document that holds it (under the case rule) and perhaps a few that do not.

#include "Foundation/dispatch.h"
#include "Indexing/QVLibraryFragmentFilter.h"

#include <mutex>
#include <vector>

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
  // Once per process: the registry is emptied on every memory warning.
  static void initialize();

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

  // "<QVTextIndex: address>".
  QString description() const;

private:
  struct PendingUnit {
    QString text;
    QString identifier;
  };

  void addToLibrary(const QString &text, const QString &identifier);
  // The background job: adds the pending units in submission order until none is left.
  void drainPendingUnits();
  // The group of the background jobs, made on first use.
  dispatch_group_t _indexingDispatchGroup();
  void _indexDispatchGroupDispatchToQueue(const dispatch_queue_t &queue, dispatch_block_t block);
  void _waitAndCleanupDispatchGroup();

  std::int32_t m_caseRule;
  QVLibraryFragmentFilterPtr m_library;
  std::recursive_mutex m_monitor;
  dispatch_group_t m_indexingDispatchGroup;
  std::recursive_mutex m_indexingDispatchGroupLock;
  // Units waiting for the background job; one job at a time drains them (a job per unit would
  // make every worker of the pool queue up on the monitor).
  std::mutex m_pendingLock;
  std::vector<PendingUnit> m_pending;
  bool m_draining = false;
};
