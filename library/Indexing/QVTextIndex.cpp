#include "Indexing/QVTextIndex.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Text/NSString+QVAdditions.h"
#include "UIKit/UIApplication.h"

#include <QHash>

namespace {

QVLibraryFragmentFilterSpecification defaultLibrarySpecification() { return {1.0f, 1, 4}; }

std::mutex &registryLock() {
  static std::mutex lock;
  return lock;
}

QHash<QString, QVTextIndexPtr> &registry() {
  static QHash<QString, QVTextIndexPtr> indexes;
  return indexes;
}

// Upper-case at the start of every word, lower-case elsewhere.
QString capitalized(const QString &text) {
  QString out = text;
  bool wordStart = true;
  for (QChar &c : out) {
    c = wordStart ? c.toUpper() : c.toLower();
    wordStart = c.isSpace();
  }
  return out;
}

} // namespace

QVTextIndex::QVTextIndex(std::int32_t caseRule)
    : m_caseRule(caseRule), m_library(std::make_shared<QVLibraryFragmentFilter>(defaultLibrarySpecification())) {
  initialize();
}

void QVTextIndex::initialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Kept for the process's life.
    static const NSNotificationObserverToken observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        UIApplicationDidReceiveMemoryWarningNotification, {}, NSNotificationDelivery(),
        [](const NSNotification &) { _lowMemoryWarning(); });
  });
}

QString QVTextIndex::description() const {
  return QString::asprintf("<QVTextIndex: %p>", static_cast<const void *>(this));
}

QVTextIndex::~QVTextIndex() { _waitAndCleanupDispatchGroup(); }

QVTextIndexPtr QVTextIndex::textIndexWithName(const QString &name) {
  initialize();
  std::lock_guard lock(registryLock());
  return registry().value(name);
}

void QVTextIndex::addTextIndex(const QVTextIndexPtr &index, const QString &name) {
  initialize();
  if (!index || name.isNull()) {
    NSLog(QStringLiteral("Warning : Missing parameters in %s (%@, %@)"), "+[QVTextIndex addTextIndex:withName:]", index,
          name);
    return;
  }
  std::lock_guard lock(registryLock());
  registry().insert(name, index);
}

void QVTextIndex::removeTextIndexWithName(const QString &name) {
  if (name.isNull()) return;
  std::lock_guard lock(registryLock());
  registry().remove(name);
}

void QVTextIndex::_lowMemoryWarning() {
  QHash<QString, QVTextIndexPtr> released;
  {
    std::lock_guard lock(registryLock());
    released.swap(registry());
  }
  // The indexes are released outside the lock: their teardown waits for their jobs.
}

void QVTextIndex::addToLibrary(const QString &text, const QString &identifier) {
  std::lock_guard lock(m_monitor);
  QString unit = QV::stringByConvertingNewlineCharacterSetToSpace(text);
  if (m_caseRule == QVTextIndexCaseInsensitive) unit = unit.toLower();
  m_library->addDocument(unit, identifier);
}

void QVTextIndex::indexTextUnit(const QString &text, const QString &identifier, bool indexSynchronously) {
  if (indexSynchronously) {
    addToLibrary(text, identifier);
    return;
  }
  std::lock_guard pending(m_pendingLock);
  m_pending.push_back({text, identifier});
  if (m_draining) return; // the running job takes it before it ends
  m_draining = true;
  // Submitted under the pending lock, so a close that follows any submission finds the job in the
  // group it waits for. The index waits for the job before it goes, so the job may use `this`.
  _indexDispatchGroupDispatchToQueue(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                                     [this] { drainPendingUnits(); });
}

void QVTextIndex::drainPendingUnits() {
  std::vector<PendingUnit> batch;
  for (;;) {
    {
      std::lock_guard pending(m_pendingLock);
      batch.clear();
      batch.swap(m_pending);
      if (batch.empty()) {
        m_draining = false;
        return;
      }
    }
    for (const PendingUnit &unit : batch)
      addToLibrary(unit.text, unit.identifier);
  }
}

dispatch_group_t QVTextIndex::_indexingDispatchGroup() {
  std::lock_guard groupLock(m_indexingDispatchGroupLock);
  if (!m_indexingDispatchGroup) m_indexingDispatchGroup = dispatch_group_create();
  return m_indexingDispatchGroup;
}

void QVTextIndex::_indexDispatchGroupDispatchToQueue(const dispatch_queue_t &queue, dispatch_block_t block) {
  std::lock_guard groupLock(m_indexingDispatchGroupLock);
  dispatch_group_async(_indexingDispatchGroup(), queue, std::move(block));
}

QSet<QString> QVTextIndex::candidateIdentifiersForStringQuery(const QString &query) {
  std::lock_guard lock(m_monitor);
  switch (m_caseRule) {
  case QVTextIndexCaseSensitive: return _candidateIdentifiersForStringQueries({query});
  case QVTextIndexCaseInsensitive: return _candidateIdentifiersForStringQueries({query.toLower()});
  default: return _candidateIdentifiersForStringQueries({query.toLower(), query.toUpper(), capitalized(query), query});
  }
}

QSet<QString> QVTextIndex::_candidateIdentifiersForStringQueries(const QStringList &queries) {
  std::lock_guard lock(m_monitor);
  QSet<QString> result;
  for (const QString &q : queries)
    result.unite(m_library->candidateIdentifiersForQuery(q));
  return result;
}

bool QVTextIndex::containsTextUnitWithIdentifier(const QString &identifier) {
  std::lock_guard lock(m_monitor);
  return m_library->containsDocumentWithIdentifier(identifier);
}

NSUInteger QVTextIndex::textUnitCount() {
  std::lock_guard lock(m_monitor);
  return m_library->documentCount();
}

QStringList QVTextIndex::allIdentifiers() {
  std::lock_guard lock(m_monitor);
  return m_library->allIdentifiers();
}

bool QVTextIndex::isEmpty() { return textUnitCount() == 0; }

qsizetype QVTextIndex::indexSize() {
  std::lock_guard lock(m_monitor);
  return m_library->indexSize();
}

void QVTextIndex::closeIndex() { _waitAndCleanupDispatchGroup(); }

void QVTextIndex::_waitAndCleanupDispatchGroup() {
  dispatch_group_t group;
  {
    std::lock_guard groupLock(m_indexingDispatchGroupLock);
    group.swap(m_indexingDispatchGroup);
  }
  // Waiting outside the lock: a thread that holds the monitor while it submits a job would
  // otherwise wait for the lock while the jobs wait for that monitor. Jobs submitted meanwhile go
  // to a new group, which the next close waits for.
  if (group) dispatch_group_wait(group, DISPATCH_TIME_FOREVER);
}

void QVTextIndex::encodeWithCoder(QVariantMap &coder) {
  std::lock_guard lock(m_monitor);
  coder.insert(QStringLiteral("caseRule"), m_caseRule);
  QVariantMap library;
  m_library->encodeWithCoder(library);
  coder.insert(QStringLiteral("library"), library);
}

QVTextIndexPtr QVTextIndex::initWithCoder(const QVariantMap &coder) {
  bool ok = false;
  const int rule = coder.value(QStringLiteral("caseRule")).toInt(&ok);
  if (!ok) return nullptr;
  QVLibraryFragmentFilterPtr library =
      QVLibraryFragmentFilter::initWithCoder(coder.value(QStringLiteral("library")).toMap());
  if (!library) return nullptr;
  auto index = std::make_shared<QVTextIndex>(rule);
  index->m_library = std::move(library);
  return index;
}
