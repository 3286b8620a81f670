#include "Controllers/Search/EDSearchTextIndex.h"

#include "Categories/NSData+QVAdditions.h"
#include "CoreData/NSExpressionDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSPredicate.h"
#include "Foundation/NSNotificationCenter.h"

#include <QSet>

namespace {

constexpr qsizetype EDSearchTextIndex_window = 3;
// Row sets kept at once: a few per setup and scope; more means predicates that never repeat.
constexpr qsizetype EDSearchTextIndex_keptRowSets = 32;

QString fold(const QString &text) {
  return coredata::foldString(text, NSCaseInsensitivePredicateOption | NSDiacriticInsensitivePredicateOption);
}

quint64 windowKey(const QString &text, qsizetype at) {
  return (quint64(text[at].unicode()) << 32) | (quint64(text[at + 1].unicode()) << 16) | quint64(text[at + 2].unicode());
}

} // namespace

const std::shared_ptr<EDSearchTextIndex> &EDSearchTextIndex::sharedInstance() {
  static const auto index = std::make_shared<EDSearchTextIndex>();
  return index;
}

EDSearchTextIndex::EDSearchTextIndex() {
  NSNotificationCenter::defaultCenter()->addObserver(
      this, [this](const NSNotification &) { invalidate(); }, NSManagedObjectContextDidSaveNotification);
}

EDSearchTextIndex::~EDSearchTextIndex() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void EDSearchTextIndex::invalidate() {
  std::lock_guard lock(m_lock);
  ++m_generation;
  m_fields.clear();
  m_rows.clear();
}

qsizetype EDSearchTextIndex::byteSize() const {
  std::lock_guard lock(m_lock);
  qsizetype bytes = 0;
  for (const auto &f : m_fields) {
    for (const auto &t : f->folded)
      bytes += t.size() * qsizetype(sizeof(QChar));
    for (const auto &p : f->postings)
      bytes += qsizetype(p.size() * sizeof(quint32)) + qsizetype(sizeof(quint64));
    bytes += qsizetype(f->ids.size() * sizeof(NSManagedObjectIDPtr));
  }
  for (const auto &r : m_rows) {
    for (const auto &row : r->rows)
      bytes += qsizetype(row.size() * (sizeof(QString) + sizeof(QVariant) + 2 * sizeof(void *)));
    bytes += qsizetype(r->byID.size() * (sizeof(NSManagedObjectIDPtr) + sizeof(quint32) + sizeof(void *)));
  }
  return bytes;
}

std::shared_ptr<const EDSearchTextIndex::Field> EDSearchTextIndex::field(const NSManagedObjectContextPtr &moc,
                                                                       const QString &entity,
                                                                       const QString &attribute,
                                                                       const QString &ownerKey) {
  const QString key = entity + QLatin1Char('.') + attribute + QLatin1Char('>') + ownerKey;
  std::uint64_t generation;
  {
    std::lock_guard lock(m_lock);
    if (const auto found = m_fields.value(key)) return found;
    generation = m_generation;
  }
  auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
  request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("%K != NULL"), attribute));
  request->setResultType(NSDictionaryResultType);
  const NSExpressionPtr identity = ownerKey.isEmpty() ? NSExpression::expressionForEvaluatedObject()
                                                      : NSExpression::expressionForKeyPath(ownerKey);
  request->setPropertiesToFetch(std::vector<NSFetchProperty>{
      NSExpressionDescription::make(QStringLiteral("objectID"), identity, NSObjectIDAttributeType), attribute});
  NSErrorPtr error;
  const auto rows = moc->executeFetchRequestForDictionaries(request, &error);
  if (error) {
    QV::logRecursively(error);
    return nullptr;
  }
  auto built = std::make_shared<Field>();
  built->generation = generation;
  built->ids.reserve(rows.size());
  built->folded.reserve(rows.size());
  for (const auto &row : rows) {
    const auto id = row.value(QStringLiteral("objectID")).value<NSManagedObjectIDPtr>();
    if (!id) continue;
    const quint32 index = quint32(built->ids.size());
    built->ids.push_back(id);
    built->folded.push_back(fold(row.value(attribute).toString()));
    const QString &text = built->folded.back();
    QSet<quint64> seen;
    for (qsizetype at = 0; at + EDSearchTextIndex_window <= text.size(); ++at) {
      const quint64 w = windowKey(text, at);
      if (seen.contains(w)) continue;
      seen.insert(w);
      built->postings[w].push_back(index);
    }
  }
  std::lock_guard lock(m_lock);
  // A save while it was built: answer this search with it, keep it for none.
  if (generation == m_generation) m_fields.insert(key, built);
  return built;
}

std::optional<EDSearchTextIndex::IDSet> EDSearchTextIndex::objectIDsMatching(const NSManagedObjectContextPtr &moc,
                                                                            const QString &entity,
                                                                            const QString &attribute,
                                                                            const QString &text,
                                                                            const QString &ownerKey) {
  const QString query = fold(text);
  if (query.size() < EDSearchTextIndex_window || !moc) return std::nullopt;
  const auto f = field(moc, entity, attribute, ownerKey);
  if (!f) return std::nullopt;
  // The query's windows, hashed once; the rarest one names the candidates.
  const std::vector<quint32> *shortest = nullptr;
  for (qsizetype at = 0; at + EDSearchTextIndex_window <= query.size(); ++at) {
    const auto found = f->postings.constFind(windowKey(query, at));
    if (found == f->postings.constEnd()) return IDSet();
    if (!shortest || found->size() < shortest->size()) shortest = &*found;
  }
  IDSet matches;
  for (const quint32 row : *shortest)
    if (f->folded[row].contains(query)) matches.insert(f->ids[row]);
  return matches;
}

std::shared_ptr<const EDSearchTextIndex::Rows> EDSearchTextIndex::indexRows(std::vector<QVariantMap> rows) {
  auto indexed = std::make_shared<Rows>();
  indexed->rows = std::move(rows);
  indexed->byID.reserve(indexed->rows.size());
  for (quint32 i = 0; i < quint32(indexed->rows.size()); ++i)
    if (auto id = indexed->rows[i].value(QStringLiteral("objectID")).value<NSManagedObjectIDPtr>())
      indexed->byID.emplace(std::move(id), i);
  return indexed;
}

std::shared_ptr<const EDSearchTextIndex::Rows> EDSearchTextIndex::rowsMatching(
    const NSManagedObjectContextPtr &moc, const QString &entity, const NSPredicatePtr &predicate,
    const std::vector<NSFetchProperty> &properties) {
  if (!moc) return nullptr;
  QString key = entity + QLatin1Char('|') + (predicate ? predicate->predicateFormat() : QString());
  for (const auto &property : properties) {
    key += QLatin1Char('|');
    if (const auto *name = std::get_if<QString>(&property)) key += *name;
    else if (const auto &description = std::get<NSExpressionDescriptionPtr>(property)) key += description->name();
  }
  std::uint64_t generation;
  {
    std::lock_guard lock(m_lock);
    if (const auto found = m_rows.value(key)) return found;
    generation = m_generation;
  }
  // Unsaved changes are this context's alone: its rows answer its search and are kept for none.
  const bool keep = !moc->hasChanges();
  auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
  request->setPredicate(predicate ? predicate : NSPredicate::predicateWithValue(true));
  request->setResultType(NSDictionaryResultType);
  request->setPropertiesToFetch(properties);
  NSErrorPtr error;
  auto rows = moc->executeFetchRequestForDictionaries(request, &error);
  if (error) {
    QV::logRecursively(error);
    return nullptr;
  }
  const auto built = indexRows(std::move(rows));
  std::lock_guard lock(m_lock);
  // As for the fields: built across a save, it answers this search only.
  if (keep && generation == m_generation) {
    if (m_rows.size() >= EDSearchTextIndex_keptRowSets) m_rows.clear();
    m_rows.insert(key, built);
  }
  return built;
}
