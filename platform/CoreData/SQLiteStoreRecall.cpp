// Plain fetches remembered by their rows' references while the file is unchanged.

#include "CoreData/SQLiteStore.h"

#include <sqlite3.h>

#include <algorithm>

namespace coredata {

namespace {

constexpr std::size_t kSQLiteStoreRecall_fetches = 4;
// A larger result costs more to keep than a second read of it saves.
constexpr std::size_t kSQLiteStoreRecall_rows = 4096;

// Equal in type and in value: an integer and a real of one value compare apart with a text column.
bool SQLiteStoreRecall_sameValues(const std::vector<QVariant> &a, const std::vector<QVariant> &b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].metaType() != b[i].metaType()) return false;
    switch (a[i].metaType().id()) {
    case QMetaType::UnknownType: break;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
      if (a[i] != b[i]) return false;
      break;
    default: return false; // nothing else is taken for the same
    }
  }
  return true;
}

// The file's data version as this connection last saw it: moved by its own commits and by other
// connections' commits found when a read begins. None inside a transaction, whose changes it
// does not count yet.
std::optional<unsigned> SQLiteStoreRecall_dataVersion(sqlite3 *db) {
  if (!sqlite3_get_autocommit(db)) return std::nullopt;
  unsigned version = 0;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK) return std::nullopt;
  return version;
}

} // namespace

struct SQLiteStore::RememberedFetch {
  const NSEntityDescription *entity = nullptr;
  bool subentities = false;
  SQLFragment fragment;
  NSUInteger limit = 0, offset = 0;
  unsigned dataVersion = 0;
  std::vector<RecalledRow> rows;

  bool isFetch(const NSEntityDescription *e, bool s, const SQLFragment &f, NSUInteger l, NSUInteger o) const {
    return entity == e && subentities == s && limit == l && offset == o && fragment.where == f.where &&
           fragment.joins == f.joins && fragment.orderBy == f.orderBy &&
           SQLiteStoreRecall_sameValues(fragment.binds, f.binds) &&
           SQLiteStoreRecall_sameValues(fragment.orderBinds, f.orderBinds);
  }
};

bool SQLiteStore::recallRows(const NSEntityDescription *entity, bool subentities, const SQLFragment &fragment,
                             NSUInteger limit, NSUInteger offset, std::vector<RecalledRow> *rows) {
  auto &kept = m_rememberedFetches;
  const auto found = std::find_if(kept.begin(), kept.end(), [&](const std::shared_ptr<RememberedFetch> &f) {
    return f->isFetch(entity, subentities, fragment, limit, offset);
  });
  if (found == kept.end()) return false;
  // A read begun looks for other connections' commits since this connection's last read.
  {
    auto st = prepare(std::string("PRAGMA data_version"), nullptr);
    if (!st || sqlite3_step(st) != SQLITE_ROW) return false;
  }
  const auto version = SQLiteStoreRecall_dataVersion(m_db);
  if (!version || *version != (*found)->dataVersion) {
    kept.clear(); // all were read before the change
    return false;
  }
  std::rotate(kept.begin(), found, found + 1);
  *rows = kept.front()->rows;
  return true;
}

void SQLiteStore::rememberRows(const NSEntityDescription *entity, bool subentities, const SQLFragment &fragment,
                               NSUInteger limit, NSUInteger offset, const std::vector<RowData> &rows) {
  const auto version = SQLiteStoreRecall_dataVersion(m_db);
  auto &kept = m_rememberedFetches;
  std::erase_if(kept, [&](const std::shared_ptr<RememberedFetch> &f) {
    return !version || f->dataVersion != *version || f->isFetch(entity, subentities, fragment, limit, offset);
  });
  if (!version || rows.size() > kSQLiteStoreRecall_rows) return;
  auto fetch = std::make_shared<RememberedFetch>();
  fetch->entity = entity;
  fetch->subentities = subentities;
  fetch->fragment = fragment;
  fetch->limit = limit;
  fetch->offset = offset;
  fetch->dataVersion = *version;
  fetch->rows.reserve(rows.size());
  for (const auto &row : rows)
    fetch->rows.push_back({{row.pk, row.entity}, row.version});
  kept.insert(kept.begin(), std::move(fetch));
  if (kept.size() > kSQLiteStoreRecall_fetches) kept.resize(kSQLiteStoreRecall_fetches);
}

} // namespace coredata
