#include "Indexing/QVTextIndex.h"

#include "Utilities/NSString+QVAdditions.h"

#include <QHash>
#include <QtGlobal>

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
    : m_caseRule(caseRule), m_library(std::make_shared<QVLibraryFragmentFilter>(defaultLibrarySpecification())) {}

QVTextIndex::~QVTextIndex() { _waitAndCleanupDispatchGroup(); }

QVTextIndexPtr QVTextIndex::textIndexWithName(const QString &name) {
  std::lock_guard lock(registryLock());
  return registry().value(name);
}

void QVTextIndex::addTextIndex(const QVTextIndexPtr &index, const QString &name) {
  if (!index || name.isNull()) {
    qWarning("Warning : Missing parameters in %s (%p, %s)", "+[QVTextIndex addTextIndex:withName:]",
             static_cast<void *>(index.get()), qUtf8Printable(name));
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
  std::lock_guard lock(m_monitor);
  if (indexSynchronously) {
    addToLibrary(text, identifier);
    return;
  }
  std::lock_guard groupLock(m_indexingDispatchGroupLock);
  // The job holds the index's own monitor while it adds; the index waits for it before it goes.
  m_indexingDispatchGroup.push_back(
      std::async(std::launch::async, [this, text, identifier] { addToLibrary(text, identifier); }));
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
  std::vector<std::future<void>> jobs;
  {
    std::lock_guard groupLock(m_indexingDispatchGroupLock);
    jobs.swap(m_indexingDispatchGroup);
  }
  for (auto &job : jobs)
    job.wait();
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
