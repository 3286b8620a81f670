#include "CoreData/SQLiteStore.h"

#include "CoreData/CoreDataErrors.h"
#include "CoreData/NSManagedObject.h"
#include "CoreData/NSPersistentStore.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNull.h"

#include "Foundation/NSPropertyListSerialization.h"

#include <QCryptographicHash>
#include <QStringEncoder>
#include <QDebug>
#include <QUuid>
#include <QVarLengthArray>

#include <sqlite3.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <optional>
#include <unordered_map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace coredata {

// Copies the write-ahead log back into the database on a thread and connection of its own, so
// that no save waits for the copy and the sync that follows it. A passive checkpoint blocks no
// reader or writer; a commit only asks for one once the log is long enough, as SQLite's own
// automatic checkpoint would.
class SQLiteStore::Checkpointer {
public:
  static constexpr int kPages = 1000;

  explicit Checkpointer(QString path) : m_path(std::move(path)) {}
  ~Checkpointer() {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }

  // Called by SQLite after each commit of the store's connection. A log the thread has not kept
  // short (it cannot open the file, or gets no time) is copied here, as SQLite would by itself.
  // The log starts again only at a save that begins after a copy has caught up, which saves in
  // quick succession never do: asking at each of their commits would copy and sync the file
  // over and over. So a long log asks once, then again for each further stretch of it.
  static int afterCommit(void *self, sqlite3 *db, const char *name, int pages) {
    auto *checkpointer = static_cast<Checkpointer *>(self);
    if (pages < checkpointer->m_lastPages) checkpointer->m_askedAt = 0; // the log started again
    checkpointer->m_lastPages = pages;
    if (pages >= kPages * 16) {
      sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    } else if (pages >= kPages && (checkpointer->m_askedAt == 0 || pages >= checkpointer->m_askedAt + kPages)) {
      checkpointer->m_askedAt = pages;
      checkpointer->request();
    }
    return SQLITE_OK;
  }

  void request() {
    {
      std::lock_guard lock(m_mutex);
      m_wanted = true;
      // The thread starts with the first long log: most stores never need it.
      if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_all();
  }

  std::uint64_t wait(std::uint64_t count, std::chrono::milliseconds bound) {
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, bound, [&] { return m_done >= count; });
    return m_done;
  }

private:
  void run() {
    sqlite3 *db = nullptr;
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [&] { return m_wanted || m_stop; });
      if (m_stop) break;
      m_wanted = false;
      lock.unlock();
      if (!db) db = open();
      // Busy (another checkpoint of the file runs) or failed: the next long log asks again.
      if (db) sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      lock.lock();
      ++m_done;
      m_wake.notify_all();
    }
    lock.unlock();
    if (db) sqlite3_close_v2(db);
  }

  sqlite3 *open() {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(m_path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
      // Said once; the commits copy the log themselves once it is long.
      if (!std::exchange(m_openFailed, true))
        qWarning().noquote() << "CoreData: no checkpoint connection to" << m_path << sqlite3_errmsg(db);
      sqlite3_close_v2(db);
      return nullptr;
    }
    // A connection finds the log only once it has read the file.
    sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    return db;
  }

  const QString m_path;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::thread m_thread;
  bool m_wanted = false, m_stop = false;
  bool m_openFailed = false; // the thread's own
  // The committing connection's own: its commits come one at a time.
  int m_lastPages = 0, m_askedAt = 0; // log length after the last commit, and at the last request
  std::uint64_t m_done = 0;
};

struct SQLiteStore::Table {
  QString name;
  const NSEntityDescription *root = nullptr;
  QStringList attributeColumns;
  QStringList toOneColumns;                                    // each stands for a row column and an entity column
  std::unordered_map<int, std::vector<int>> attributePosition; // model index → column by slot
  std::unordered_map<int, std::vector<int>> toOnePosition;
  // Texts every row read or write uses, made on first use.
  mutable QString columnsT0;
  mutable std::string fetchRowSQL;
  mutable std::string versionSQL, advanceSQL;
};

namespace {

// A model name in capitals after `prefix`, as its table and column names spell it, made in one
// piece: a store's layout spells several hundred. Names are nearly always ASCII, which needs none
// of the full case mapping's tables.
QString upperName(QLatin1StringView prefix, const QString &name) {
  QString upper(prefix.size() + name.size(), Qt::Uninitialized);
  QChar *out = upper.data();
  for (const char c : prefix)
    *out++ = QLatin1Char(c);
  for (const QChar c : name) {
    const char16_t u = c.unicode();
    if (u >= 0x80) return prefix + name.toUpper();
    *out++ = QChar(u >= u'a' && u <= u'z' ? char16_t(u - (u'a' - u'A')) : u);
  }
  return upper;
}
QString upperName(const QString &name) { return upperName({}, name); }

// An embedded quote is doubled, so a name can never end the identifier early.
QString quoted(const QString &identifier) {
  if (identifier.contains(QLatin1Char('"')))
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
  QString out(identifier.size() + 2, Qt::Uninitialized);
  QChar *at = out.data();
  *at++ = QLatin1Char('"');
  at = std::copy(identifier.cbegin(), identifier.cend(), at);
  *at = QLatin1Char('"');
  return out;
}

// The entity column beside a to-one's row column: "ZE_NAME" for "ZR_NAME".
QString entityColumnFor(const QString &toOneColumn) {
  QString column = toOneColumn;
  column[1] = QLatin1Char('E');
  return column;
}

// `to` gains `alias` "." and the quoted identifier, without a text of its own for each piece.
void appendQualified(QString &to, QStringView alias, const QString &identifier) {
  to += alias;
  to += QLatin1Char('.');
  if (identifier.contains(QLatin1Char('"'))) {
    to += quoted(identifier);
    return;
  }
  to += QLatin1Char('"');
  to += identifier;
  to += QLatin1Char('"');
}

// Property-list values are kept as binary property lists.
QByteArray encodeVariant(const QVariant &value) {
  NSErrorPtr error;
  const QByteArray bytes =
      NSPropertyListSerialization::dataWithPropertyList(value, NSPropertyListBinaryFormat_v1_0, 0, &error);
  if (bytes.isEmpty())
    qWarning().noquote() << "CoreData: a value of type" << value.typeName() << "is no property list; stored as nil";
  return bytes;
}

QVariant decodeVariant(const QByteArray &bytes) {
  if (bytes.isEmpty()) return {};
  return NSPropertyListSerialization::propertyListWithData(bytes);
}

QByteArray encodeMap(const QVariantMap &map) { return encodeVariant(map); }

QVariant fromSQLite(sqlite3_value *v) {
  switch (sqlite3_value_type(v)) {
  case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_value_int64(v)));
  case SQLITE_FLOAT: return QVariant(sqlite3_value_double(v));
  case SQLITE_TEXT:
    return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v)));
  case SQLITE_BLOB:
    return QVariant(QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
  default: return {};
  }
}

void compareFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  if (argc != 4) return sqlite3_result_int(ctx, 0);
  const auto op = NSPredicateOperatorType(sqlite3_value_int64(argv[0]));
  const auto options = NSUInteger(sqlite3_value_int64(argv[1]));
  sqlite3_result_int(ctx, NSComparisonPredicate::compare(op, options, fromSQLite(argv[2]), fromSQLite(argv[3])));
}

int collate(void *arg, int n1, const void *s1, int n2, const void *s2) {
  const auto comparison = NSSortDescriptor::Comparison(reinterpret_cast<quintptr>(arg));
  return compareStrings(comparison, QString::fromUtf8(static_cast<const char *>(s1), n1),
                        QString::fromUtf8(static_cast<const char *>(s2), n2));
}

QString collationFor(NSSortDescriptor::Comparison c) {
  switch (c) {
  case NSSortDescriptor::Comparison::Compare: return {};
  case NSSortDescriptor::Comparison::CaseInsensitive: return QStringLiteral(" COLLATE LM_NOCASE");
  case NSSortDescriptor::Comparison::Localized: return QStringLiteral(" COLLATE LM_LOCALIZED");
  case NSSortDescriptor::Comparison::LocalizedCaseInsensitive: return QStringLiteral(" COLLATE LM_LOCALIZED_NOCASE");
  case NSSortDescriptor::Comparison::LocalizedStandard: return QStringLiteral(" COLLATE LM_LOCALIZED_STANDARD");
  }
  return {};
}

} // namespace

QVariant SQLiteStore::sqlValue(const QVariant &value) {
  if (!value.isValid() || value.isNull() || NSNull::isNull(value)) return {};
  const QMetaType type = value.metaType();
  if (type == QMetaType::fromType<NSDate>()) return value.value<NSDate>().timeIntervalSinceReferenceDate();
  if (type == QMetaType::fromType<NSManagedObjectIDPtr>()) {
    auto id = value.value<NSManagedObjectIDPtr>();
    return id && !id->isTemporaryID() ? QVariant(qlonglong(id->primaryKey())) : QVariant(qlonglong(-1));
  }
  if (type == QMetaType::fromType<NSManagedObjectPtr>()) {
    auto object = value.value<NSManagedObjectPtr>();
    auto id = object ? object->objectID() : nullptr;
    return id && !id->isTemporaryID() ? QVariant(qlonglong(id->primaryKey())) : QVariant(qlonglong(-1));
  }
  switch (type.id()) {
  case QMetaType::Bool: return QVariant(qlonglong(value.toBool() ? 1 : 0));
  case QMetaType::Int:
  case QMetaType::Short:
  case QMetaType::Char:
  case QMetaType::SChar:
  case QMetaType::Long:
  case QMetaType::LongLong: return QVariant(value.toLongLong());
  case QMetaType::UInt:
  case QMetaType::UShort:
  case QMetaType::UChar:
  case QMetaType::ULong:
  case QMetaType::ULongLong: return QVariant(qlonglong(value.toULongLong()));
  case QMetaType::Float:
  case QMetaType::Double: return QVariant(value.toDouble());
  case QMetaType::QString: return value;
  case QMetaType::QByteArray: return value;
  default: return QVariant(encodeVariant(value));
  }
}

// ---- open, schema and migration

SQLiteStore::~SQLiteStore() {
  // Its connection closes first, so that closing the store's own copies the rest of the log in
  // and removes it, as it does without one.
  if (m_db) sqlite3_wal_hook(m_db, nullptr, nullptr);
  m_checkpointer.reset();
  for (auto &[sql, statement] : m_statements)
    sqlite3_finalize(statement.handle);
  for (auto *statement : m_insertStatements)
    sqlite3_finalize(statement);
  if (m_db) sqlite3_close_v2(m_db);
}

NSErrorPtr SQLiteStore::sqlError(const QString &what) const {
  return sqlError(what, m_db ? sqlite3_extended_errcode(m_db) : SQLITE_ERROR,
                  m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("no database"));
}

NSErrorPtr SQLiteStore::sqlError(const QString &what, int code, const QString &message) const {
  auto underlying = NSError::errorWithDomain(NSSQLiteErrorDomain, code, {{NSLocalizedDescriptionKey, message}});
  return makeError(NSPersistentStoreOperationError, QStringLiteral("%1 failed: %2").arg(what, message),
                   {{NSUnderlyingErrorKey, QVariant::fromValue(underlying)}, {NSFilePathErrorKey, m_path}});
}

bool SQLiteStore::exec(const QString &sql, NSErrorPtr *error) {
  char *message = nullptr;
  if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
    sqlite3_free(message);
    NSSetError(error, sqlError(sql.left(80)));
    return false;
  }
  return true;
}

SQLiteStore::Statement::Statement(Statement &&other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_cached(std::exchange(other.m_cached, nullptr)) {}

SQLiteStore::Statement::~Statement() {
  if (!m_handle) return;
  if (!m_cached) {
    sqlite3_finalize(m_handle);
    return;
  }
  sqlite3_reset(m_handle);
  --m_cached->users;
}

SQLiteStore::Statement SQLiteStore::prepare(const QString &sql, NSErrorPtr *error) {
  return prepare(sql.toStdString(), error);
}

SQLiteStore::Statement SQLiteStore::prepare(const std::string &key, NSErrorPtr *error) {
  return prepare(key, nullptr, error);
}

SQLiteStore::Statement SQLiteStore::prepare(const std::string &key, const std::function<std::string()> &makeSQL,
                                            NSErrorPtr *error) {
  auto it = m_statements.find(key);
  if (it != m_statements.end() && it->second.users == 0) {
    auto &cached = it->second;
    sqlite3_clear_bindings(cached.handle);
    cached.lastUse = ++m_statementClock;
    ++cached.users;
    return Statement(cached.handle, &cached);
  }
  const std::string made = makeSQL ? makeSQL() : std::string();
  const std::string &sql = makeSQL ? made : key;
  sqlite3_stmt *handle = nullptr;
  if (sqlite3_prepare_v2(m_db, sql.c_str(), int(sql.size()), &handle, nullptr) != SQLITE_OK) {
    NSSetError(error, sqlError(QStringLiteral("Preparing ") + QString::fromStdString(sql).left(120)));
    sqlite3_finalize(handle);
    return {};
  }
  // The same text already running up the stack: this user gets a statement of its own.
  if (it != m_statements.end()) return Statement(handle, nullptr);
  if (m_statements.size() >= kStatementCacheSize) evictStatements();
  auto &cached = m_statements.emplace(key, CachedStatement{handle, 1, ++m_statementClock}).first->second;
  return Statement(handle, &cached);
}

void SQLiteStore::evictStatements() {
  // The oldest quarter of the idle statements; those in use stay, whatever their age.
  std::vector<std::pair<std::uint64_t, decltype(m_statements)::iterator>> idle;
  for (auto it = m_statements.begin(); it != m_statements.end(); ++it)
    if (it->second.users == 0) idle.emplace_back(it->second.lastUse, it);
  const std::size_t count = std::min(idle.size(), std::max<std::size_t>(1, kStatementCacheSize / 4));
  std::partial_sort(idle.begin(), idle.begin() + std::ptrdiff_t(count), idle.end(),
                    [](const auto &a, const auto &b) { return a.first < b.first; });
  for (std::size_t i = 0; i < count; ++i) {
    sqlite3_finalize(idle[i].second->second.handle);
    m_statements.erase(idle[i].second);
  }
}

bool SQLiteStore::bindAll(sqlite3_stmt *statement, const std::vector<QVariant> &values, NSErrorPtr *error, int first) {
  int index = first;
  for (const QVariant &value : values)
    if (!bind(statement, index++, value, error)) return false;
  return true;
}

bool SQLiteStore::bind(sqlite3_stmt *statement, int index, const QVariant &raw, NSErrorPtr *error) {
  int rc;
  // Text and whole numbers, the common values, bind without an intermediate variant.
  switch (raw.metaType().id()) {
  case QMetaType::QString: {
    const QByteArray text = static_cast<const QString *>(raw.constData())->toUtf8();
    rc = sqlite3_bind_text64(statement, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                             SQLITE_UTF8);
    break;
  }
  case QMetaType::LongLong:
    rc = sqlite3_bind_int64(statement, index, *static_cast<const qlonglong *>(raw.constData()));
    break;
  case QMetaType::Int: rc = sqlite3_bind_int64(statement, index, *static_cast<const int *>(raw.constData())); break;
  // No value, and the other kinds a row holds, as sqlValue() would give them: a new row binds
  // mostly these.
  case QMetaType::UnknownType: rc = sqlite3_bind_null(statement, index); break;
  case QMetaType::Bool:
  case QMetaType::ULongLong:
  case QMetaType::Double: {
    const void *data = raw.constData();
    if (raw.isNull())
      rc = sqlite3_bind_null(statement, index);
    else if (raw.metaType().id() == QMetaType::Bool)
      rc = sqlite3_bind_int64(statement, index, *static_cast<const bool *>(data) ? 1 : 0);
    else if (raw.metaType().id() == QMetaType::ULongLong)
      rc = sqlite3_bind_int64(statement, index, qlonglong(*static_cast<const qulonglong *>(data)));
    else
      rc = sqlite3_bind_double(statement, index, *static_cast<const double *>(data));
    break;
  }
  default: {
    const QVariant v = sqlValue(raw);
    if (!v.isValid())
      rc = sqlite3_bind_null(statement, index);
    else if (v.metaType().id() == QMetaType::LongLong)
      rc = sqlite3_bind_int64(statement, index, v.toLongLong());
    else if (v.metaType().id() == QMetaType::Double)
      rc = sqlite3_bind_double(statement, index, v.toDouble());
    else if (v.metaType().id() == QMetaType::QByteArray) {
      const QByteArray bytes = v.toByteArray();
      rc = sqlite3_bind_blob64(statement, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
    } else {
      const QByteArray text = v.toString().toUtf8();
      rc = sqlite3_bind_text64(statement, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
    }
  }
  }
  if (rc != SQLITE_OK) {
    const QString message = QString::fromUtf8(sqlite3_errstr(rc));
    NSSetError(error, sqlError(QStringLiteral("Binding parameter %1").arg(index), rc, message));
    return false;
  }
  return true;
}

void SQLiteStore::registerFunctions() {
  sqlite3_create_function_v2(m_db, "lm_compare", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, compareFunction,
                             nullptr, nullptr, nullptr);
  const std::pair<const char *, NSSortDescriptor::Comparison> collations[] = {
      {"LM_NOCASE", NSSortDescriptor::Comparison::CaseInsensitive},
      {"LM_LOCALIZED", NSSortDescriptor::Comparison::Localized},
      {"LM_LOCALIZED_NOCASE", NSSortDescriptor::Comparison::LocalizedCaseInsensitive},
      {"LM_LOCALIZED_STANDARD", NSSortDescriptor::Comparison::LocalizedStandard},
  };
  for (auto &[name, comparison] : collations)
    sqlite3_create_collation_v2(m_db, name, SQLITE_UTF8, reinterpret_cast<void *>(quintptr(comparison)), collate,
                                nullptr);
}

QString SQLiteStore::attributeColumn(const NSAttributeDescription *a) const {
  return upperName(QLatin1StringView("Z"), a->name());
}
QString SQLiteStore::toOneColumn(const NSRelationshipDescription *r) const {
  return upperName(QLatin1StringView("ZR_"), r->name());
}
QString SQLiteStore::toOneEntityColumn(const NSRelationshipDescription *r) const {
  return upperName(QLatin1StringView("ZE_"), r->name());
}
const QString &SQLiteStore::quotedColumn(const NSPropertyDescription *p) const {
  auto it = m_quotedColumns.find(p);
  if (it == m_quotedColumns.end())
    it = m_quotedColumns
             .emplace(p, quoted(p->isAttribute() ? attributeColumn(static_cast<const NSAttributeDescription *>(p))
                                                 : toOneColumn(static_cast<const NSRelationshipDescription *>(p))))
             .first;
  return it->second;
}
QString SQLiteStore::joinTable(const NSRelationshipDescription *r) const {
  auto *owner = r->joinTableOwner();
  return QStringLiteral("J_%1_%2").arg(upperName(owner->entity()->name()), upperName(owner->name()));
}

const SQLiteStore::Table &SQLiteStore::tableOf(const NSEntityDescription *entity) const {
  return *m_tables.at(entity->rootEntity());
}

void SQLiteStore::buildLayout() {
  m_tables.clear();
  for (int i = 0; i < m_model->entityCount(); ++i) {
    auto *e = m_model->entityAtIndex(i);
    if (e->superentity()) continue;
    auto t = std::make_unique<Table>();
    t->root = e;
    t->name = upperName(QLatin1StringView("Z"), e->name());
    // A sub-entity lists the properties it inherits again: each property's column is found once.
    std::unordered_map<const NSPropertyDescription *, int> placed;
    auto position = [&](const NSPropertyDescription *p, QStringList &columns, auto &&columnOf) {
      if (auto it = placed.find(p); it != placed.end()) return it->second;
      const QString column = columnOf();
      int at = int(columns.indexOf(column));
      if (at < 0) {
        at = int(columns.size());
        columns << column;
      }
      placed.emplace(p, at);
      return at;
    };
    for (int kind : e->kindIndices()) {
      auto *k = m_model->entityAtIndex(kind);
      auto &attrs = t->attributePosition[kind];
      attrs.reserve(k->attributes().size());
      for (auto *a : k->attributes())
        attrs.push_back(position(a, t->attributeColumns, [&] { return attributeColumn(a); }));
      auto &ones = t->toOnePosition[kind];
      ones.reserve(k->toOneRelationships().size());
      for (auto *r : k->toOneRelationships())
        ones.push_back(position(r, t->toOneColumns, [&] { return toOneColumn(r); }));
    }
    m_tables.emplace(e, std::move(t));
  }
}

int SQLiteStore::modelIndexForCode(int code) const {
  if (code >= 0 && code < kDirectEntityCodes)
    return std::size_t(code) < m_indexForCode.size() ? m_indexForCode[std::size_t(code)] : -1;
  return m_indexForLargeCode.value(code, -1);
}

std::shared_ptr<SQLiteStore> SQLiteStore::open(const QString &path, const NSManagedObjectModel *model, bool migrate,
                                               bool readOnly, NSErrorPtr *error) {
  std::shared_ptr<SQLiteStore> store(new SQLiteStore);
  store->m_path = path;
  store->m_model = model;
  const int flags =
      (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.toUtf8().constData(), &store->m_db, flags, nullptr) != SQLITE_OK) {
    NSSetError(
        error,
        makeError(
            NSPersistentStoreOpenError,
            QStringLiteral("Cannot open the store at %1: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(store->m_db))),
            {{NSFilePathErrorKey, path}}));
    return nullptr;
  }
  sqlite3_busy_timeout(store->m_db, 5000);
  store->registerFunctions();
  store->buildLayout();
  if (!store->createOrMigrate(migrate && !readOnly, error)) return nullptr;
  if (!readOnly && path != QLatin1String(":memory:") && !path.isEmpty()) {
    store->m_checkpointer = std::make_unique<Checkpointer>(path);
    sqlite3_wal_hook(store->m_db, &Checkpointer::afterCommit, store->m_checkpointer.get());
  }
  return store;
}

std::uint64_t SQLiteStore::waitForCheckpoints(std::uint64_t count, std::chrono::milliseconds bound) const {
  return m_checkpointer ? m_checkpointer->wait(count, bound) : 0;
}

bool SQLiteStore::readSchema(QHash<QString, QVariantMap> *entities, NSErrorPtr *error) {
  auto st =
      prepare(QStringLiteral("SELECT Z_ENTITY, Z_PROPERTY, Z_KIND, Z_TYPE, Z_OPTIONAL, Z_INFO FROM Z_SCHEMA"), error);
  if (!st) return false;
  while (sqlite3_step(st) == SQLITE_ROW) {
    const QString entity = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    const QString property = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
    QVariantMap info{
        {QStringLiteral("kind"), sqlite3_column_int(st, 2)},
        {QStringLiteral("type"), sqlite3_column_int(st, 3)},
        {QStringLiteral("optional"), sqlite3_column_int(st, 4) != 0},
        {QStringLiteral("info"), QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 5)))}};
    (*entities)[entity].insert(property, info);
  }
  sqlite3_reset(st);
  return true;
}

bool SQLiteStore::writeSchema(NSErrorPtr *error) {
  if (!exec(QStringLiteral("DELETE FROM Z_SCHEMA"), error)) return false;
  auto st = prepare(QStringLiteral("INSERT INTO Z_SCHEMA (Z_ENTITY, Z_PROPERTY, Z_KIND, Z_TYPE, Z_OPTIONAL, Z_INFO) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"),
                    error);
  if (!st) return false;
  auto row = [&](const QString &entity, const QString &property, int kind, int type, bool optional,
                 const QString &info) {
    sqlite3_reset(st);
    if (!bindAll(st, {entity, property, kind, type, optional, info}, error)) return false;
    if (sqlite3_step(st) == SQLITE_DONE) return true;
    NSSetError(error, sqlError(QStringLiteral("Writing the schema")));
    return false;
  };
  for (int i = 0; i < m_model->entityCount(); ++i) {
    auto *e = m_model->entityAtIndex(i);
    if (!row(e->name(), QString(), 0, 0, true, e->superentity() ? e->superentity()->name() : QString())) return false;
    for (auto *p : e->properties()) {
      bool ok;
      if (p->isAttribute()) {
        ok = row(e->name(), p->name(), 1, int(static_cast<const NSAttributeDescription *>(p)->attributeType()),
                 p->isOptional(), QString());
      } else {
        auto *r = static_cast<const NSRelationshipDescription *>(p);
        ok = row(e->name(), p->name(), r->isToMany() ? 3 : 2, 0, p->isOptional(),
                 r->destinationEntity()->name() + QLatin1Char('/') +
                     (r->inverseRelationship() ? r->inverseRelationship()->name() : QString()));
      }
      if (!ok) return false;
    }
  }
  return true;
}

bool SQLiteStore::writeMetadata(const QVariantMap &metadata, NSErrorPtr *error) {
  QVariantMap full = metadata;
  full.insert(NSStoreTypeKey, NSSQLiteStoreType);
  full.insert(NSStoreUUIDKey, m_uuid);
  full.insert(NSStoreModelVersionHashesKey, m_model->entityVersionHashesByName());
  full.insert(NSStoreModelVersionIdentifiersKey, QStringList(m_model->versionIdentifiers().values()));
  auto st =
      prepare(QStringLiteral("INSERT OR REPLACE INTO Z_METADATA (Z_VERSION, Z_UUID, Z_PLIST) VALUES (1, ?, ?)"), error);
  if (!st) return false;
  if (!bindAll(st, {m_uuid, encodeMap(full)}, error)) return false;
  if (sqlite3_step(st) != SQLITE_DONE) {
    NSSetError(error, sqlError(QStringLiteral("Writing the metadata")));
    sqlite3_reset(st);
    return false;
  }
  sqlite3_reset(st);
  m_metadata = full;
  return true;
}

QVariantMap SQLiteStore::readMetadata(const QString &path, NSErrorPtr *error) {
  sqlite3 *db = nullptr;
  QVariantMap result;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT Z_PLIST FROM Z_METADATA WHERE Z_VERSION = 1", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      result =
          decodeVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0)))
              .toMap();
    }
    sqlite3_finalize(st);
  }
  sqlite3_close_v2(db);
  if (result.isEmpty())
    NSSetError(error, makeError(NSPersistentStoreInvalidTypeError, QStringLiteral("No store metadata in %1").arg(path),
                                {{NSFilePathErrorKey, path}}));
  return result;
}

QByteArray SQLiteStore::Layout::signature() const {
  // One text of the lines, hashed at once: the digest is that of the lines one after another.
  QString text = QStringLiteral("layout 1\n");
  for (const auto &table : tables) {
    text += table.name;
    text += QLatin1Char('(');
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
      if (i) text += QLatin1Char(',');
      text += table.columns[i];
    }
    text += QLatin1String(")\n");
  }
  for (const QString &statement : statements) {
    text += statement;
    text += QLatin1Char('\n');
  }
  return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
}

SQLiteStore::Layout SQLiteStore::wantedLayout() const {
  std::vector<const Table *> sorted;
  for (const auto &[root, table] : m_tables)
    sorted.push_back(table.get());
  // By name: the tables are kept by address, and the record must not depend on where they are.
  std::sort(sorted.begin(), sorted.end(), [](const Table *a, const Table *b) { return a->name < b->name; });
  Layout layout;
  // "CREATE INDEX IF NOT EXISTS "table_column" ON "table" ("column")", written in one text.
  auto index = [](const QString &table, const QString &column) {
    const QString quotedTable = quoted(table);
    QString statement = QStringLiteral("CREATE INDEX IF NOT EXISTS ");
    statement.reserve(statement.size() + 2 * (table.size() + column.size()) + 16);
    statement += quoted(table + QLatin1Char('_') + column);
    statement += QLatin1String(" ON ");
    statement += quotedTable;
    statement += QLatin1String(" (");
    statement += quoted(column);
    statement += QLatin1Char(')');
    return statement;
  };
  for (const Table *table : sorted) {
    Layout::Table wanted{table->name, table->attributeColumns, table->root->kindIndices().size() > 1};
    wanted.columns.reserve(wanted.columns.size() + 2 * table->toOneColumns.size());
    for (auto &c : table->toOneColumns) {
      wanted.columns << c << entityColumnFor(c);
      layout.statements << index(table->name, c);
    }
    layout.tables.push_back(std::move(wanted));
  }
  for (int i = 0; i < m_model->entityCount(); ++i) {
    auto *e = m_model->entityAtIndex(i);
    auto &table = tableOf(e);
    for (auto *a : e->attributes())
      if (a->isIndexed() && a->entity() == e) layout.statements << index(table.name, attributeColumn(a));
    for (auto *r : e->toManyRelationships())
      if (r->usesJoinTable() && r->joinTableOwner() == r) {
        const QString name = joinTable(r);
        layout.statements << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Z_SRC INTEGER NOT NULL, Z_DST INTEGER NOT "
                                            "NULL, PRIMARY KEY (Z_SRC, Z_DST)); CREATE INDEX IF NOT EXISTS %2 ON %1 "
                                            "(Z_DST)")
                                 .arg(quoted(name), quoted(name + QStringLiteral("_DST")));
      }
  }
  return layout;
}

bool SQLiteStore::createOrMigrate(bool migrate, NSErrorPtr *error) {
  const bool memory = m_path == QLatin1String(":memory:");
  // Reading the schema is the first thing that touches the file: a file that is not a database
  // fails here.
  auto st = prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"), nullptr);
  if (!st) {
    NSSetError(
        error,
        makeError(
            NSPersistentStoreInvalidTypeError,
            QStringLiteral("The file at %1 is not a store: %2").arg(m_path, QString::fromUtf8(sqlite3_errmsg(m_db))),
            {{NSFilePathErrorKey, m_path}}));
    return false;
  }
  QSet<QString> tables;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW)
    tables.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))));
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) {
    NSSetError(
        error,
        makeError(
            NSPersistentStoreInvalidTypeError,
            QStringLiteral("The file at %1 is not a store: %2").arg(m_path, QString::fromUtf8(sqlite3_errmsg(m_db))),
            {{NSFilePathErrorKey, m_path}}));
    return false;
  }
  const bool fresh = tables.isEmpty();
  // A new file takes pages of 8 KiB, set before anything is written: a material's row with its
  // description is over half of a 4 KiB page, so each sat alone on one, and the file and its
  // log were half as large again. A file keeps the page size it was made with.
  if (fresh && !exec(QStringLiteral("PRAGMA page_size=8192"), error)) return false;
  if (!memory && !exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL"), error)) return false;

  if (!fresh && !tables.contains(QStringLiteral("Z_METADATA"))) {
    NSSetError(error, makeError(NSPersistentStoreInvalidTypeError,
                                QStringLiteral("The database at %1 is not a store of this kind").arg(m_path),
                                {{NSFilePathErrorKey, m_path}}));
    return false;
  }

  if (!exec(QStringLiteral("BEGIN IMMEDIATE"), error)) return false;
  auto fail = [&] {
    exec(QStringLiteral("ROLLBACK"), nullptr);
    return false;
  };

  QHash<QString, QVariantMap> stored;
  QHash<QString, int> storedCodes;
  if (fresh) {
    if (!exec(QStringLiteral("CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID TEXT, Z_PLIST BLOB);"
                             "CREATE TABLE Z_PRIMARYKEY (Z_NAME TEXT PRIMARY KEY, Z_MAX INTEGER NOT NULL);"
                             "CREATE TABLE Z_ENTITIES (Z_ENT INTEGER PRIMARY KEY, Z_NAME TEXT UNIQUE NOT NULL);"
                             "CREATE TABLE Z_SCHEMA (Z_ENTITY TEXT NOT NULL, Z_PROPERTY TEXT NOT NULL, Z_KIND INTEGER, "
                             "Z_TYPE INTEGER, Z_OPTIONAL INTEGER, Z_INFO TEXT, PRIMARY KEY (Z_ENTITY, Z_PROPERTY))"),
              error))
      return fail();
    m_uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  } else {
    auto mst = prepare(QStringLiteral("SELECT Z_UUID, Z_PLIST FROM Z_METADATA WHERE Z_VERSION = 1"), error);
    if (!mst) return fail();
    if (sqlite3_step(mst) == SQLITE_ROW) {
      m_uuid = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(mst, 0)));
      m_metadata = decodeVariant(
                       QByteArray(static_cast<const char *>(sqlite3_column_blob(mst, 1)), sqlite3_column_bytes(mst, 1)))
                       .toMap();
    }
    sqlite3_reset(mst);
    if (m_uuid.isEmpty()) {
      NSSetError(error, makeError(NSPersistentStoreInvalidTypeError,
                                  QStringLiteral("The store at %1 has no metadata").arg(m_path),
                                  {{NSFilePathErrorKey, m_path}}));
      return fail();
    }
    auto est = prepare(QStringLiteral("SELECT Z_ENT, Z_NAME FROM Z_ENTITIES"), error);
    if (!est) return fail();
    while (sqlite3_step(est) == SQLITE_ROW)
      storedCodes.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(est, 1))),
                         sqlite3_column_int(est, 0));
    sqlite3_reset(est);
  }

  const bool compatible = !fresh && m_model->isConfigurationCompatibleWithStoreMetadata(m_metadata);
  // What the store had is needed only to migrate from it.
  if (!fresh && !compatible && !readSchema(&stored, error)) return fail();
  if (!fresh && !compatible && !migrate) {
    NSSetError(error, makeError(NSPersistentStoreIncompatibleVersionHashError,
                                QStringLiteral("The model used to open the store is incompatible with the one used to "
                                               "create the store"),
                                {{NSFilePathErrorKey, m_path}}));
    return fail();
  }
  auto migrationError = [&](const QString &why) {
    NSSetError(error, makeError(NSMigrationMissingMappingModelError,
                                QStringLiteral("Cannot migrate the store at %1: %2").arg(m_path, why),
                                {{NSFilePathErrorKey, m_path}}));
    return fail();
  };

  // Entity codes: kept for known entities, new ones numbered after the highest.
  m_codes.assign(m_model->entityCount(), 0);
  m_indexForCode.clear();
  m_indexForLargeCode.clear();
  int nextCode = 1;
  for (int code : storedCodes)
    nextCode = std::max(nextCode, code + 1);
  for (int i = 0; i < m_model->entityCount(); ++i) {
    auto *e = m_model->entityAtIndex(i);
    int code = storedCodes.value(e->name(), 0);
    if (!code) {
      code = nextCode++;
      auto ist = prepare(QStringLiteral("INSERT INTO Z_ENTITIES (Z_ENT, Z_NAME) VALUES (?, ?)"), error);
      if (!ist) return fail();
      if (!bindAll(ist, {code, e->name()}, error)) return fail();
      if (sqlite3_step(ist) != SQLITE_DONE)
        return NSSetError(error, sqlError(QStringLiteral("Numbering entities"))), fail();
      sqlite3_reset(ist);
    }
    m_codes[i] = code;
    if (code >= 0 && code < kDirectEntityCodes) {
      if (std::size_t(code) >= m_indexForCode.size()) m_indexForCode.resize(std::size_t(code) + 1, -1);
      m_indexForCode[std::size_t(code)] = i;
    } else {
      m_indexForLargeCode.insert(code, i);
    }
  }

  // Inferred changes. Inheritance and property kinds and types must stay as they were.
  if (!fresh && !compatible) {
    for (auto it = stored.begin(); it != stored.end(); ++it) {
      auto *e = m_model->entityForName(it.key());
      if (!e) continue;
      const QString storedSuper = it.value().value(QString()).toMap().value(QStringLiteral("info")).toString();
      if (storedSuper != (e->superentity() ? e->superentity()->name() : QString()))
        return migrationError(QStringLiteral("%1 changed its parent entity").arg(e->name()));
      for (auto *p : e->properties()) {
        const QVariantMap old = it.value().value(p->name()).toMap();
        if (old.isEmpty()) continue;
        const int kind = p->isAttribute() ? 1 : (static_cast<const NSRelationshipDescription *>(p)->isToMany() ? 3 : 2);
        if (old.value(QStringLiteral("kind")).toInt() != kind)
          return migrationError(QStringLiteral("%1.%2 changed its kind").arg(e->name(), p->name()));
        if (p->isAttribute() && old.value(QStringLiteral("type")).toInt() !=
                                    int(static_cast<const NSAttributeDescription *>(p)->attributeType()))
          return migrationError(QStringLiteral("%1.%2 changed its type").arg(e->name(), p->name()));
        if (!p->isAttribute()) {
          auto *r = static_cast<const NSRelationshipDescription *>(p);
          if (old.value(QStringLiteral("info")).toString().section(QLatin1Char('/'), 0, 0) !=
              r->destinationEntity()->name())
            return migrationError(QStringLiteral("%1.%2 changed its destination").arg(e->name(), p->name()));
        }
      }
    }
  }

  // Tables, columns and indexes of the current layout. A store that recorded this very layout in
  // the same transaction as its DDL has them all: reading the record spares parsing the DDL again.
  const Layout layout = wantedLayout();
  const QByteArray signature = layout.signature();
  bool laidOut = false;
  if (compatible && tables.contains(kLayoutTable)) {
    // A record that cannot be read is no record.
    auto lst = prepare(QStringLiteral("SELECT Z_SIGNATURE FROM Z_LAYOUT"), nullptr);
    if (lst && sqlite3_step(lst) == SQLITE_ROW)
      laidOut = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(lst, 0)), sqlite3_column_bytes(lst, 0)) ==
                signature;
    if (lst) sqlite3_reset(lst);
    for (const auto &table : layout.tables)
      laidOut = laidOut && tables.contains(table.name);
  }
  // Kind filters read a table's rows by entity. A table of one entity has no filter to serve, and
  // an index whose every key is the same makes each insert cost about half as much again.
  auto kindIndex = [&](const Layout::Table &table) {
    return !table.severalKinds ||
           exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (Z_ENT)")
                    .arg(quoted(table.name + QStringLiteral("_Z_ENT")), quoted(table.name)),
                error);
  };
  if (!laidOut) {
    for (const auto &table : layout.tables) {
      if (!tables.contains(table.name)) {
        QStringList columns{QStringLiteral("Z_PK INTEGER PRIMARY KEY"), QStringLiteral("Z_ENT INTEGER NOT NULL"),
                            QStringLiteral("Z_OPT INTEGER NOT NULL")};
        for (auto &c : table.columns)
          columns << quoted(c);
        if (!exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(table.name), columns.join(QStringLiteral(", "))),
                  error))
          return fail();
        if (!kindIndex(table)) return fail();
        continue;
      }
      // A table that came to hold a sub-entity gets the index its kind filters use.
      if (!kindIndex(table)) return fail();
      QSet<QString> present;
      auto pst = prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"), error);
      if (!pst) return fail();
      if (!bindAll(pst, {table.name}, error)) return fail();
      while (sqlite3_step(pst) == SQLITE_ROW)
        present.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(pst, 0))).toUpper());
      sqlite3_reset(pst);
      for (auto &c : table.columns)
        if (!present.contains(c.toUpper()) &&
            !exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoted(table.name), quoted(c)), error))
          return fail();
    }
    for (const QString &statement : layout.statements)
      if (!exec(statement, error)) return fail();
  }

  // Data changes of the migration: removed entities lose their rows, new or now required values
  // get their defaults, removed attributes are cleared.
  if (!fresh && !compatible) {
    for (auto it = storedCodes.begin(); it != storedCodes.end(); ++it) {
      if (m_model->entityForName(it.key())) continue;
      // Its tree: follow stored parents up to a root this model still has.
      QString root = it.key();
      while (!stored.value(root).value(QString()).toMap().value(QStringLiteral("info")).toString().isEmpty())
        root = stored.value(root).value(QString()).toMap().value(QStringLiteral("info")).toString();
      const QString tableName = QLatin1Char('Z') + root.toUpper();
      if (tables.contains(tableName) &&
          !exec(QStringLiteral("DELETE FROM %1 WHERE Z_ENT = %2").arg(quoted(tableName)).arg(it.value()), error))
        return fail();
    }
    for (int i = 0; i < m_model->entityCount(); ++i) {
      auto *e = m_model->entityAtIndex(i);
      auto &table = tableOf(e);
      const QVariantMap old = stored.value(e->name());
      const bool known = storedCodes.contains(e->name());
      auto countMissing = [&](const QString &column, qlonglong *count) {
        auto cst = prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Z_ENT = ? AND %2 IS NULL")
                               .arg(quoted(table.name), quoted(column)),
                           error);
        if (!cst) return false;
        if (!bindAll(cst, {m_codes[i]}, error)) return false;
        *count = sqlite3_step(cst) == SQLITE_ROW ? sqlite3_column_int64(cst, 0) : 0;
        sqlite3_reset(cst);
        return true;
      };
      for (auto *a : e->attributes()) {
        const QVariantMap was = old.value(a->name()).toMap();
        const bool added = was.isEmpty();
        const bool nowRequired = !a->isOptional() && (added || was.value(QStringLiteral("optional")).toBool());
        if (!known || !(added || nowRequired)) continue;
        const QString column = attributeColumn(a);
        if (a->defaultValue().isValid()) {
          auto ust = prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE Z_ENT = ? AND %2 IS NULL")
                                 .arg(quoted(table.name), quoted(column)),
                             error);
          if (!ust) return fail();
          if (!bindAll(ust, {a->defaultValue(), m_codes[i]}, error)) return fail();
          if (sqlite3_step(ust) != SQLITE_DONE) return NSSetError(error, sqlError(QStringLiteral("Migrating"))), fail();
          sqlite3_reset(ust);
        } else if (nowRequired) {
          qlonglong missing = 0;
          if (!countMissing(column, &missing)) return fail();
          if (missing)
            return migrationError(QStringLiteral("%1.%2 is required and has no default").arg(e->name(), a->name()));
        }
      }
      for (auto *r : e->toOneRelationships()) {
        const QVariantMap was = old.value(r->name()).toMap();
        if (!known || r->isOptional() || (!was.isEmpty() && !was.value(QStringLiteral("optional")).toBool())) continue;
        qlonglong missing = 0;
        if (!countMissing(toOneColumn(r), &missing)) return fail();
        if (missing) return migrationError(QStringLiteral("%1.%2 is required").arg(e->name(), r->name()));
      }
      for (auto pit = old.begin(); pit != old.end(); ++pit) {
        if (pit.key().isEmpty() || e->propertyNamed(pit.key())) continue;
        if (pit.value().toMap().value(QStringLiteral("kind")).toInt() != 1) continue;
        const QString column = QLatin1Char('Z') + pit.key().toUpper();
        if (!table.attributeColumns.contains(column)) continue;
        if (!exec(QStringLiteral("UPDATE %1 SET %2 = NULL WHERE Z_ENT = %3")
                      .arg(quoted(table.name), quoted(column))
                      .arg(m_codes[i]),
                  error))
          return fail();
      }
    }
  }
  if (fresh || !compatible) {
    if (!writeSchema(error)) return fail();
    QVariantMap user = m_metadata;
    if (!writeMetadata(user, error)) return fail();
  }
  // Recorded only once the layout is complete, in the same transaction.
  if (!laidOut && !sqlite3_db_readonly(m_db, "main")) {
    if (!exec(QStringLiteral("DROP TABLE IF EXISTS Z_LAYOUT; CREATE TABLE Z_LAYOUT (Z_SIGNATURE TEXT NOT NULL)"), error))
      return fail();
    auto ist = prepare(QStringLiteral("INSERT INTO Z_LAYOUT (Z_SIGNATURE) VALUES (?)"), error);
    if (!ist) return fail();
    if (!bindAll(ist, {QString::fromLatin1(signature)}, error)) return fail();
    if (sqlite3_step(ist) != SQLITE_DONE) return NSSetError(error, sqlError(QStringLiteral("Recording the layout"))), fail();
    sqlite3_reset(ist);
  }
  if (!exec(QStringLiteral("COMMIT"), error)) return fail();
  return true;
}

// ---- rows a save wrote, standing in for reading them back

namespace {

// More rows than this cost more to keep than reading them again saves.
constexpr std::size_t kKeptRows = 4096;

// The file's data version as this connection last saw it (moved by its own commits and by other
// connections' commits found when a read or write begins).
std::optional<unsigned> keptDataVersion(sqlite3 *db) {
  unsigned version = 0;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK) return std::nullopt;
  return version;
}

// Whether a text is whole UTF-16; texts without any surrogate, nearly all, are told eight
// characters at a time.
bool wholeUTF16(QStringView text) {
  const char16_t *p = text.utf16(), *const end = p + text.size();
#ifdef __SSE2__
  const __m128i mask = _mm_set1_epi16(short(0xF800)), surrogate = _mm_set1_epi16(short(0xD800));
  for (; end - p >= 8; p += 8) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(here, mask), surrogate))) break;
  }
#endif
  for (; p < end; ++p)
    if ((*p & 0xF800) == 0xD800) return QStringView(p, end).isValidUtf16(); // from the first surrogate on
  return true;
}

// Whether a value reads back from its column exactly as it is, in type and value. Texts must
// not be empty (an empty text may read back as another kind of empty) and must be whole UTF-16
// (a lone surrogate is written as a replacement); a NaN is written as no value and a negative
// zero may read back as zero; the kinds written through a conversion are left out.
bool readsBackAsItIs(const NSAttributeDescription *a, const QVariant &v, bool textsWhole = false) {
  if (!v.isValid()) return true;
  const int id = v.metaType().id();
  auto plainReal = [](double d) { return !qIsNaN(d) && !(d == 0 && std::signbit(d)); };
  switch (a->attributeType()) {
  case NSInteger16AttributeType:
  case NSInteger32AttributeType: return id == QMetaType::Int;
  case NSInteger64AttributeType: return id == QMetaType::LongLong;
  case NSUnsignedInteger64AttributeType: return id == QMetaType::ULongLong;
  case NSBooleanAttributeType: return id == QMetaType::Bool;
  case NSDoubleAttributeType:
  case NSDecimalAttributeType: return id == QMetaType::Double && plainReal(*static_cast<const double *>(v.constData()));
  case NSDateAttributeType:
    return v.metaType() == QMetaType::fromType<NSDate>() &&
           plainReal(static_cast<const NSDate *>(v.constData())->timeIntervalSinceReferenceDate());
  case NSStringAttributeType: {
    if (id != QMetaType::QString) return false;
    const QString &text = *static_cast<const QString *>(v.constData());
    return !text.isEmpty() && (textsWhole || wholeUTF16(text));
  }
  default: return false;
  }
}

struct KeptKey {
  int entity = -1;
  std::int64_t pk = 0;
  bool operator==(const KeptKey &o) const { return entity == o.entity && pk == o.pk; }
};
struct KeptKeyHash {
  std::size_t operator()(const KeptKey &k) const {
    return std::hash<std::int64_t>()(k.pk * 1024 + k.entity);
  }
};

} // namespace

struct SQLiteStore::KeptRows {
  unsigned dataVersion = 0;
  struct Row {
    std::int64_t version = 0;
    Values attributes;
    // Whether every value reads back as it is: told when a fetch first meets the row, so a save
    // pays nothing for rows never read again.
    mutable enum { Unknown, Same, Differs } readsBack = Unknown;
    // Its texts were found whole UTF-16 when its insert encoded them.
    bool textsWhole = false;
  };
  std::unordered_map<KeptKey, Row, KeptKeyHash> rows;
};

namespace {
// Whether every value of a row of `entity` reads back as it is; `textsWhole` when its texts are
// known to be whole UTF-16.
bool rowReadsBackAsItIs(const NSEntityDescription *entity, const Values &values, bool textsWhole) {
  const auto &attributes = entity->attributes();
  if (attributes.size() != values.size()) return false;
  for (std::size_t i = 0; i < attributes.size(); ++i)
    if (!readsBackAsItIs(attributes[i], values[i], textsWhole)) return false;
  return true;
}
} // namespace

const Values *SQLiteStore::keptAttributes(const KeptRows &kept, const RowData &row) const {
  const auto found = kept.rows.find({row.entity, row.pk});
  if (found == kept.rows.end() || found->second.version != row.version) return nullptr;
  const auto &k = found->second;
  if (k.readsBack == KeptRows::Row::Unknown)
    k.readsBack = rowReadsBackAsItIs(m_model->entityAtIndex(row.entity), k.attributes, k.textsWhole)
                      ? KeptRows::Row::Same
                      : KeptRows::Row::Differs;
  return k.readsBack == KeptRows::Row::Same ? &k.attributes : nullptr;
}

void SQLiteStore::keepSavedRows(const SavedChanges &saved) {
  const auto version = keptDataVersion(m_db);
  if (!version || !sqlite3_get_autocommit(m_db)) {
    m_keptRows.reset();
    m_wholeTextRows.clear();
    return;
  }
  // Rows kept before this save were still the file's when it began (checked there).
  if (!m_keptRows) m_keptRows = std::make_shared<KeptRows>();
  auto &kept = *m_keptRows;
  for (const auto &id : saved.deleted)
    if (id) kept.rows.erase({id->entity()->index(), id->primaryKey()});
  // A new row is kept under no other version; past the limit only kept rows are replaced.
  // The rows found whole are in the order of the inserted ones.
  auto whole = m_wholeTextRows.cbegin();
  for (const auto &[id, row] : saved.inserted) {
    if (kept.rows.size() >= kKeptRows) break;
    const bool textsWhole = whole != m_wholeTextRows.cend() && *whole == &row;
    if (textsWhole) ++whole;
    if (row.entity < 0) continue;
    auto &k = kept.rows[{row.entity, row.pk}] = {row.version, row.attributes};
    // Texts the insert found whole are not read through again when the row is first fetched.
    k.textsWhole = textsWhole;
  }
  m_wholeTextRows.clear();
  for (const auto &[id, row] : saved.updated) {
    if (row.entity < 0) continue;
    const KeptKey key{row.entity, row.pk};
    if (kept.rows.size() < kKeptRows || kept.rows.count(key)) kept.rows[key] = {row.version, row.attributes};
  }
  kept.dataVersion = *version;
}

const SQLiteStore::KeptRows *SQLiteStore::keptRowsNow() const {
  if (!m_keptRows || m_keptRows->rows.empty() || !sqlite3_get_autocommit(m_db)) return nullptr;
  return keptDataVersion(m_db) == m_keptRows->dataVersion ? m_keptRows.get() : nullptr;
}

// ---- rows

QString SQLiteStore::selectColumns(const NSEntityDescription *root, const QString &alias) const {
  auto &t = *m_tables.at(root);
  const bool t0 = alias == QLatin1String("t0");
  if (t0 && !t.columnsT0.isEmpty()) return t.columnsT0;
  // Written in one text: the widest tables have some sixty columns.
  const QStringView a(alias);
  QString joined;
  joined.reserve(16 * (3 + t.attributeColumns.size() + 2 * t.toOneColumns.size()));
  for (const char *fixed : {".Z_PK, ", ".Z_ENT, ", ".Z_OPT"}) {
    joined += a;
    joined += QLatin1StringView(fixed);
  }
  for (auto &c : t.attributeColumns) {
    joined += QLatin1String(", ");
    appendQualified(joined, a, c);
  }
  for (auto &c : t.toOneColumns) {
    joined += QLatin1String(", ");
    appendQualified(joined, a, c);
    joined += QLatin1String(", ");
    appendQualified(joined, a, entityColumnFor(c));
  }
  if (t0) t.columnsT0 = joined;
  return joined;
}

QVariant SQLiteStore::columnValue(sqlite3_stmt *st, int column, NSAttributeType type) const {
  const int kind = sqlite3_column_type(st, column);
  if (kind == SQLITE_NULL) return {};
  return columnValue(st, column, type, kind);
}

QVariant SQLiteStore::columnValue(sqlite3_stmt *st, int column, NSAttributeType type, int kind) const {
  switch (type) {
  case NSInteger16AttributeType:
  case NSInteger32AttributeType: return QVariant(int(sqlite3_column_int64(st, column)));
  case NSInteger64AttributeType: return QVariant(qlonglong(sqlite3_column_int64(st, column)));
  case NSUnsignedInteger64AttributeType: return QVariant(qulonglong(sqlite3_column_int64(st, column)));
  case NSBooleanAttributeType: return QVariant(sqlite3_column_int64(st, column) != 0);
  case NSDoubleAttributeType:
  case NSDecimalAttributeType: return QVariant(sqlite3_column_double(st, column));
  case NSFloatAttributeType: return QVariant(float(sqlite3_column_double(st, column)));
  case NSDateAttributeType: return QVariant::fromValue(NSDate(sqlite3_column_double(st, column)));
  case NSStringAttributeType:
    return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, column)),
                                      sqlite3_column_bytes(st, column)));
  case NSBinaryDataAttributeType:
    return QVariant(
        QByteArray(static_cast<const char *>(sqlite3_column_blob(st, column)), sqlite3_column_bytes(st, column)));
  case NSTransformableAttributeType:
    return decodeVariant(
        QByteArray(static_cast<const char *>(sqlite3_column_blob(st, column)), sqlite3_column_bytes(st, column)));
  default:
    switch (kind) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(st, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, column));
    case SQLITE_TEXT:
      return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, column)),
                                        sqlite3_column_bytes(st, column)));
    default:
      return QVariant(
          QByteArray(static_cast<const char *>(sqlite3_column_blob(st, column)), sqlite3_column_bytes(st, column)));
    }
  }
}

void SQLiteStore::readRow(sqlite3_stmt *st, int first, RowData *row, RowLayout *layout, const KeptRows *kept) const {
  row->pk = sqlite3_column_int64(st, first);
  row->entity = modelIndexForCode(sqlite3_column_int(st, first + 1));
  row->version = sqlite3_column_int64(st, first + 2);
  if (row->entity < 0) return;
  // Rows of a selection are mostly of one entity: its layout is looked up once.
  if (layout->entity != row->entity) {
    auto *e = m_model->entityAtIndex(row->entity);
    auto &t = tableOf(e);
    *layout = {row->entity, &e->attributes(), &t.attributePosition.at(row->entity), &t.toOnePosition.at(row->entity),
               first + 3 + int(t.attributeColumns.size())};
  }
  const auto &attrs = *layout->attributeColumns;
  const auto &attributes = *layout->attributes;
  if (const Values *same = kept ? keptAttributes(*kept, *row) : nullptr) {
    row->attributes = *same;
  } else {
    // Most columns of a wide row are NULL: those are invalid values, their type asked once.
    row->attributes.clearFor(attrs.size());
    for (size_t i = 0; i < attrs.size(); ++i) {
      const int column = first + 3 + attrs[i];
      const int kind = sqlite3_column_type(st, column);
      row->attributes.append(kind == SQLITE_NULL ? QVariant()
                                                 : columnValue(st, column, attributes[i]->attributeType(), kind));
    }
  }
  const auto &ones = *layout->toOneColumns;
  row->toOne.resize(ones.size());
  for (size_t i = 0; i < ones.size(); ++i) {
    const int c = layout->toOneBase + 2 * ones[i];
    if (sqlite3_column_type(st, c) == SQLITE_NULL)
      row->toOne[i] = {};
    else
      row->toOne[i] = {sqlite3_column_int64(st, c), modelIndexForCode(sqlite3_column_int(st, c + 1))};
  }
}

bool SQLiteStore::fetchRow(const NSEntityDescription *entity, std::int64_t pk, std::optional<RowData> *row,
                           NSErrorPtr *error) {
  auto &t = tableOf(entity);
  if (t.fetchRowSQL.empty())
    t.fetchRowSQL = QStringLiteral("SELECT %1 FROM %2 t0 WHERE t0.Z_PK = ?")
                        .arg(selectColumns(t.root, QStringLiteral("t0")), quoted(t.name))
                        .toStdString();
  auto st = prepare(t.fetchRowSQL, error);
  if (!st) return false;
  if (!bindAll(st, {qlonglong(pk)}, error)) return false;
  const int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    RowData data;
    RowLayout layout;
    readRow(st, 0, &data, &layout);
    if (data.entity >= 0)
      *row = std::move(data);
    else
      row->reset();
  } else {
    row->reset();
  }
  sqlite3_reset(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return NSSetError(error, sqlError(QStringLiteral("Reading a row"))), false;
  return true;
}

bool SQLiteStore::fetchMembers(const NSRelationshipDescription *r, std::int64_t sourcePk, std::vector<RowRef> *members,
                               NSErrorPtr *error) {
  auto &dest = tableOf(r->destinationEntity());
  QString sql;
  if (r->usesJoinTable()) {
    const bool owner = r->joinTableOwner() == r;
    sql = QStringLiteral("SELECT d.Z_PK, d.Z_ENT FROM %1 j JOIN %2 d ON d.Z_PK = j.%3 WHERE j.%4 = ?")
              .arg(quoted(joinTable(r)), quoted(dest.name), owner ? QStringLiteral("Z_DST") : QStringLiteral("Z_SRC"),
                   owner ? QStringLiteral("Z_SRC") : QStringLiteral("Z_DST"));
  } else {
    sql = QStringLiteral("SELECT d.Z_PK, d.Z_ENT FROM %1 d WHERE d.%2 = ?")
              .arg(quoted(dest.name), quoted(toOneColumn(r->inverseRelationship())));
  }
  auto st = prepare(sql, error);
  if (!st) return false;
  if (!bindAll(st, {qlonglong(sourcePk)}, error)) return false;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const int index = modelIndexForCode(sqlite3_column_int(st, 1));
    if (index >= 0) members->push_back({sqlite3_column_int64(st, 0), index});
  }
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return NSSetError(error, sqlError(QStringLiteral("Reading a relationship"))), false;
  return true;
}

// Every save begins and commits: their statements are kept prepared rather than parsed each time.
bool SQLiteStore::step(const std::string &sql, NSErrorPtr *error) {
  auto st = prepare(sql, error);
  if (!st) return false;
  const int rc = sqlite3_step(st);
  if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
  NSSetError(error, sqlError(QString::fromStdString(sql)));
  return false;
}

bool SQLiteStore::begin(NSErrorPtr *error) {
  m_wholeTextRows.clear();
  if (!step("BEGIN IMMEDIATE", error)) return false;
  // Kept rows are carried over a save only when nothing else has committed since they were kept.
  if (m_keptRows && keptDataVersion(m_db) != m_keptRows->dataVersion) m_keptRows.reset();
  return true;
}
bool SQLiteStore::commit(NSErrorPtr *error) {
  if (step("COMMIT", error)) return true;
  rollback();
  return false;
}
void SQLiteStore::rollback() {
  m_keptRows.reset();
  m_wholeTextRows.clear();
  if (!sqlite3_get_autocommit(m_db)) exec(QStringLiteral("ROLLBACK"), nullptr);
}

bool SQLiteStore::reservePrimaryKeys(const NSEntityDescription *entity, std::int64_t count, std::int64_t *first,
                                     NSErrorPtr *error) {
  auto &t = tableOf(entity);
  auto st = prepare(QStringLiteral("SELECT Z_MAX FROM Z_PRIMARYKEY WHERE Z_NAME = ?"), error);
  if (!st) return false;
  if (!bindAll(st, {t.name}, error)) return false;
  std::int64_t max = 0;
  const int found = sqlite3_step(st);
  if (found == SQLITE_ROW) max = sqlite3_column_int64(st, 0);
  sqlite3_reset(st);
  if (found != SQLITE_ROW && found != SQLITE_DONE)
    return NSSetError(error, sqlError(QStringLiteral("Reading reserved rows"))), false;
  // A known name's row is updated in place: a replacement would rewrite the name's index too.
  auto ust = prepare(found == SQLITE_ROW ? QStringLiteral("UPDATE Z_PRIMARYKEY SET Z_MAX = ?2 WHERE Z_NAME = ?1")
                                         : QStringLiteral("INSERT INTO Z_PRIMARYKEY (Z_NAME, Z_MAX) VALUES (?1, ?2)"),
                     error);
  if (!ust) return false;
  if (!bindAll(ust, {t.name, qlonglong(max + count)}, error)) return false;
  const int rc = sqlite3_step(ust);
  sqlite3_reset(ust);
  if (rc != SQLITE_DONE) return NSSetError(error, sqlError(QStringLiteral("Reserving rows"))), false;
  *first = max + 1;
  return true;
}

bool SQLiteStore::rowVersion(const NSEntityDescription *entity, std::int64_t pk, std::int64_t *version,
                             NSErrorPtr *error) {
  auto &t = tableOf(entity);
  if (t.versionSQL.empty())
    t.versionSQL = QStringLiteral("SELECT Z_OPT FROM %1 WHERE Z_PK = ?").arg(quoted(t.name)).toStdString();
  auto st = prepare(t.versionSQL, error);
  if (!st) return false;
  if (!bindAll(st, {qlonglong(pk)}, error)) return false;
  const int rc = sqlite3_step(st);
  *version = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
  sqlite3_reset(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE)
    return NSSetError(error, sqlError(QStringLiteral("Reading a version"))), false;
  return true;
}

bool SQLiteStore::advanceVersion(const NSEntityDescription *entity, std::int64_t pk, std::int64_t version,
                                 bool *advanced, NSErrorPtr *error) {
  auto &t = tableOf(entity);
  if (t.advanceSQL.empty())
    t.advanceSQL =
        QStringLiteral("UPDATE %1 SET Z_OPT = ?3 WHERE Z_PK = ?1 AND Z_OPT = ?2").arg(quoted(t.name)).toStdString();
  auto st = prepare(t.advanceSQL, error);
  if (!st) return false;
  sqlite3_bind_int64(st, 1, pk);
  sqlite3_bind_int64(st, 2, version);
  sqlite3_bind_int64(st, 3, version + 1);
  const int rc = sqlite3_step(st);
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return NSSetError(error, sqlError(QStringLiteral("Updating a version"))), false;
  *advanced = sqlite3_changes(m_db) == 1;
  return true;
}

bool SQLiteStore::insertRows(const NSEntityDescription *entity, const RowData *const *rows, std::size_t count,
                             NSErrorPtr *error) {
  auto &t = tableOf(entity);
  const auto &attrs = t.attributePosition.at(entity->index());
  const auto &ones = t.toOnePosition.at(entity->index());
  // Statements by entity, for one row and for a batch, kept out of the text-keyed cache: a save
  // inserts rows by the thousand, and the text depends on the entity alone. Each execution opens
  // and closes a cursor on the table and every index; a batch shares them among its rows.
  if (m_insertStatements.empty()) m_insertStatements.assign(std::size_t(m_model->entityCount()) * 2, nullptr);
  auto statement = [&](bool batch) -> sqlite3_stmt * {
    sqlite3_stmt *&st = m_insertStatements[std::size_t(entity->index()) * 2 + (batch ? 1 : 0)];
    if (st) return st;
    QStringList cols{QStringLiteral("Z_PK"), QStringLiteral("Z_ENT"), QStringLiteral("Z_OPT")};
    for (size_t i = 0; i < attrs.size(); ++i)
      cols << quoted(t.attributeColumns[attrs[i]]);
    for (size_t i = 0; i < ones.size(); ++i) {
      const QString c = t.toOneColumns[ones[i]];
      cols << quoted(c) << quoted(entityColumnFor(c));
    }
    QStringList marks;
    for (qsizetype i = 0; i < cols.size(); ++i)
      marks << QStringLiteral("?");
    const QString values = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    QStringList tuples;
    for (std::size_t i = 0; i < (batch ? kInsertBatch : 1); ++i)
      tuples << values;
    // A batch that fails rolls the whole save back, as any failed insert does: so it needs no
    // statement journal, which SQLite would otherwise keep (and spill to a file) for every batch.
    const QByteArray sql = QStringLiteral("INSERT %1INTO %2 (%3) VALUES %4")
                               .arg(batch ? QStringLiteral("OR ROLLBACK ") : QString(), quoted(t.name),
                                    cols.join(QLatin1Char(',')), tuples.join(QLatin1Char(',')))
                               .toUtf8();
    if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
      NSSetError(error, sqlError(QStringLiteral("Preparing ") + QString::fromUtf8(sql).left(120)));
      sqlite3_finalize(st);
      st = nullptr;
    }
    return st;
  };
  // Writes `n` rows (one, or a batch) with one execution.
  auto write = [&](const RowData *const *at, std::size_t n) {
    sqlite3_stmt *st = statement(n > 1);
    if (!st) return false;
    // The bindings are cleared after every execution (and a new statement has none), so a
    // parameter left unbound is NULL: most of a new row's columns are, and binding each costs a call.
    int index = 1;
    auto check = [&](int rc) {
      if (rc == SQLITE_OK) return true;
      NSSetError(error, sqlError(QStringLiteral("Binding parameter %1").arg(index - 1), rc,
                                 QString::fromUtf8(sqlite3_errstr(rc))));
      return false;
    };
    // Texts are converted one after another into one buffer, sized for the batch's worst case,
    // and bound where they stand rather than copied once more: a save writes every text of every
    // new row, and a buffer each cost an allocation. No binding outlives this execution.
    // Stateless: a lone surrogate at a text's end is not carried into the next text.
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    std::size_t room = 1; // an empty text binds as a text, so its place is never null
    for (std::size_t r = 0; r < n; ++r)
      for (std::size_t i = 0; i < attrs.size(); ++i)
        if (const QVariant &v = at[r]->attributes[i]; v.metaType().id() == QMetaType::QString)
          room += std::size_t(utf8.requiredSpace(static_cast<const QString *>(v.constData())->size()));
    if (m_insertTexts.size() < room) m_insertTexts.resize(room);
    char *free = m_insertTexts.data();
    struct ClearBindings {
      sqlite3_stmt *st;
      std::vector<char> &texts;
      ~ClearBindings() {
        sqlite3_clear_bindings(st);
        // A batch of very long texts does not keep its buffer.
        if (texts.size() > kKeptInsertTexts) std::vector<char>().swap(texts);
      }
    } clearBindings{st, m_insertTexts};
    bool whole = true; // the current row's texts so far
    auto bindNext = [&](const QVariant &v) {
      if (!v.isValid()) return ++index, true;
      if (v.metaType().id() != QMetaType::QString) return bind(st, index++, v, error);
      const QString &text = *static_cast<const QString *>(v.constData());
      char *const start = free;
      free = utf8.appendToBuffer(start, text);
      if (utf8.hasError()) {
        whole = false;
        // The encoder writes U+FFFD for a lone surrogate where QString::toUtf8() writes "?", one
        // byte in place of three: such a text is written as before.
        utf8.resetState();
        const QByteArray bytes = text.toUtf8();
        free = std::copy(bytes.begin(), bytes.end(), start);
      }
      return check(sqlite3_bind_text64(st, index++, start, sqlite3_uint64(free - start), SQLITE_STATIC,
                                       SQLITE_UTF8));
    };
    auto bindRow = [&](std::int64_t value) { return check(sqlite3_bind_int64(st, index++, value)); };
    auto bindNull = [&] { return ++index, true; };
    for (std::size_t r = 0; r < n; ++r) {
      const RowData &row = *at[r];
      if (!bindRow(row.pk) || !bindRow(m_codes[entity->index()]) || !bindRow(row.version)) return false;
      whole = true;
      for (size_t i = 0; i < attrs.size(); ++i)
        if (!bindNext(row.attributes[i])) return false;
      if (whole) m_wholeTextRows.push_back(&row);
      for (size_t i = 0; i < ones.size(); ++i) {
        const RowRef &ref = row.toOne[i];
        if (ref.pk ? !bindRow(ref.pk) || !bindRow(m_codes[ref.entity]) : !bindNull() || !bindNull()) return false;
      }
    }
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return NSSetError(error, sqlError(QStringLiteral("Inserting a row"))), false;
    return true;
  };
  // In order: whole batches, then the rest one by one.
  std::size_t done = 0;
  for (; count - done >= kInsertBatch; done += kInsertBatch)
    if (!write(rows + done, kInsertBatch)) return false;
  for (; done < count; ++done)
    if (!write(rows + done, 1)) return false;
  return true;
}

bool SQLiteStore::updateRow(const NSEntityDescription *entity, const RowData &row, const SlotFlags &attributes,
                            const SlotFlags &toOne, NSErrorPtr *error) {
  auto &t = tableOf(entity);
  const auto &attrs = t.attributePosition.at(entity->index());
  const auto &ones = t.toOnePosition.at(entity->index());
  // The statement is kept under the entity and the columns it writes; a save updates rows by the
  // thousand, mostly with the same few columns (often only the version).
  std::string key{'\x02', 'U'};
  key += std::to_string(entity->index());
  key += ':';
  std::vector<QVariant> values{qlonglong(row.version)};
  for (size_t i = 0; i < attrs.size(); ++i)
    if (attributes[i]) {
      key += std::to_string(i) + ',';
      values.push_back(row.attributes[i]);
    }
  key += ':';
  for (size_t i = 0; i < ones.size(); ++i)
    if (toOne[i]) {
      key += std::to_string(i) + ',';
      const RowRef &ref = row.toOne[i];
      values.push_back(ref.pk ? QVariant(qlonglong(ref.pk)) : QVariant());
      values.push_back(ref.pk ? QVariant(m_codes[ref.entity]) : QVariant());
    }
  values.push_back(qlonglong(row.pk));
  auto st = prepare(
      key,
      [&] {
        QStringList sets{QStringLiteral("Z_OPT = ?")};
        for (size_t i = 0; i < attrs.size(); ++i)
          if (attributes[i]) sets << quoted(t.attributeColumns[attrs[i]]) + QStringLiteral(" = ?");
        for (size_t i = 0; i < ones.size(); ++i)
          if (toOne[i]) {
            const QString c = t.toOneColumns[ones[i]];
            sets << quoted(c) + QStringLiteral(" = ?") << quoted(entityColumnFor(c)) + QStringLiteral(" = ?");
          }
        return QStringLiteral("UPDATE %1 SET %2 WHERE Z_PK = ?")
            .arg(quoted(t.name), sets.join(QStringLiteral(", ")))
            .toStdString();
      },
      error);
  if (!st) return false;
  if (!bindAll(st, values, error)) return false;
  const int rc = sqlite3_step(st);
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return NSSetError(error, sqlError(QStringLiteral("Updating a row"))), false;
  return true;
}

bool SQLiteStore::deleteRow(const NSEntityDescription *entity, std::int64_t pk, NSErrorPtr *error) {
  auto &t = tableOf(entity);
  auto st = prepare(QStringLiteral("DELETE FROM %1 WHERE Z_PK = ?").arg(quoted(t.name)), error);
  if (!st) return false;
  if (!bindAll(st, {qlonglong(pk)}, error)) return false;
  int rc = sqlite3_step(st);
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return NSSetError(error, sqlError(QStringLiteral("Deleting a row"))), false;
  for (auto *r : entity->toManyRelationships()) {
    if (!r->usesJoinTable()) continue;
    const bool owner = r->joinTableOwner() == r;
    auto jst = prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                           .arg(quoted(joinTable(r)), owner ? QStringLiteral("Z_SRC") : QStringLiteral("Z_DST")),
                       error);
    if (!jst) return false;
    if (!bindAll(jst, {qlonglong(pk)}, error)) return false;
    rc = sqlite3_step(jst);
    sqlite3_reset(jst);
    if (rc != SQLITE_DONE) return NSSetError(error, sqlError(QStringLiteral("Deleting a relationship"))), false;
  }
  return true;
}

bool SQLiteStore::setJoin(const NSRelationshipDescription *r, std::int64_t sourcePk, std::int64_t destinationPk,
                          bool present, NSErrorPtr *error) {
  const bool owner = r->joinTableOwner() == r;
  const qlonglong src = owner ? sourcePk : destinationPk;
  const qlonglong dst = owner ? destinationPk : sourcePk;
  auto st = prepare(
      present ? QStringLiteral("INSERT OR IGNORE INTO %1 (Z_SRC, Z_DST) VALUES (?, ?)").arg(quoted(joinTable(r)))
              : QStringLiteral("DELETE FROM %1 WHERE Z_SRC = ? AND Z_DST = ?").arg(quoted(joinTable(r))),
      error);
  if (!st) return false;
  if (!bindAll(st, {src, dst}, error)) return false;
  const int rc = sqlite3_step(st);
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return NSSetError(error, sqlError(QStringLiteral("Writing a relationship"))), false;
  return true;
}

// ---- predicates and sorts to SQL

// Translates over the fetched entity "t0"; any part it cannot express makes `ok` false, and the
// caller evaluates in memory instead.
struct SQLBuilder {
  SQLiteStore &store;
  std::vector<QVariant> *binds;
  QString *joins;
  QHash<QString, QString> *aliases;
  int *nextAlias;
  int negation = 0;
  bool ok = true;
  // Each constant bound, with the object entity it was bound against, in bind order; and whether
  // the text came only from the predicate's structure and those constants' kinds.
  std::vector<std::pair<QVariant, const NSEntityDescription *>> *bound = nullptr;
  bool structural = true;

  struct Operand {
    enum Kind { Column, Constant, ToMany } kind = Constant;
    QString sql;
    QVariant constant;
    const NSAttributeDescription *attribute = nullptr;
    const NSEntityDescription *objectEntity = nullptr; // a to-one column or SELF: rows of that tree
    // ToMany: the path up to the relationship, the relationship and the rest.
    QString alias;
    const NSRelationshipDescription *toMany = nullptr;
    QStringList rest;
  };

  QString bind(const QVariant &value) {
    binds->push_back(value);
    return QStringLiteral("?");
  }

  QString joinFor(const QString &alias, const NSRelationshipDescription *r) {
    const QString key = alias + QLatin1Char('.') + r->name();
    if (auto it = aliases->find(key); it != aliases->end()) return it.value();
    const QString next = QStringLiteral("t%1").arg((*nextAlias)++);
    // The to-one column has no declared type, so the plain comparison applies the key's integer
    // affinity to it and cannot use its index; the second form (same rows) can, letting a join run
    // from a selective condition on the related row.
    *joins += QStringLiteral(" LEFT JOIN %1 %2 ON %2.Z_PK = %3.%4 AND +%2.Z_PK = %3.%4")
                  .arg(quoted(store.tableOf(r->destinationEntity()).name), next, alias, store.quotedColumn(r));
    aliases->insert(key, next);
    return next;
  }

  bool resolve(const NSEntityDescription *entity, QString alias, QStringList parts, Operand *out) {
    if (!parts.isEmpty() && parts.first().compare(QLatin1String("SELF"), Qt::CaseInsensitive) == 0) parts.removeFirst();
    if (parts.isEmpty()) {
      out->kind = Operand::Column;
      out->sql = alias + QStringLiteral(".Z_PK");
      out->objectEntity = entity;
      return true;
    }
    for (int i = 0; i < parts.size(); ++i) {
      auto *p = entity->propertyNamed(parts[i]);
      if (!p) return false;
      const bool last = i == parts.size() - 1;
      if (p->isAttribute()) {
        if (!last) return false;
        out->kind = Operand::Column;
        out->attribute = static_cast<const NSAttributeDescription *>(p);
        out->sql = alias + QLatin1Char('.') + store.quotedColumn(out->attribute);
        return true;
      }
      auto *r = static_cast<const NSRelationshipDescription *>(p);
      if (r->isToMany()) {
        out->kind = Operand::ToMany;
        out->alias = alias;
        out->toMany = r;
        out->rest = parts.mid(i + 1);
        return true;
      }
      if (last) {
        out->kind = Operand::Column;
        out->sql = alias + QLatin1Char('.') + store.quotedColumn(r);
        out->objectEntity = r->destinationEntity();
        return true;
      }
      alias = joinFor(alias, r);
      entity = r->destinationEntity();
    }
    return false;
  }

  bool operand(const NSEntityDescription *entity, const QString &alias, const NSExpression *e, Operand *out) {
    switch (e->expressionType()) {
    case NSConstantValueExpressionType:
      out->kind = Operand::Constant;
      out->constant = e->constantValue();
      return true;
    case NSEvaluatedObjectExpressionType: return resolve(entity, alias, {}, out);
    case NSKeyPathExpressionType: return resolve(entity, alias, e->keyPath().split(QLatin1Char('.')), out);
    case NSAggregateExpressionType: {
      QVariantList list;
      for (auto &m : e->collection()) {
        if (m->expressionType() != NSConstantValueExpressionType) return false;
        list << m->constantValue();
      }
      out->kind = Operand::Constant;
      out->constant = list;
      return true;
    }
    default: return false;
    }
  }

  // A constant as bound against a column: objects become their rows (none when of another tree).
  static QVariant boundValue(const SQLiteStore &store, const QVariant &value, const NSEntityDescription *against) {
    if (against) {
      NSManagedObjectIDPtr id;
      if (auto object = NSManagedObjectFromVariant(value))
        id = object->objectID();
      else if (value.metaType() == QMetaType::fromType<NSManagedObjectIDPtr>())
        id = value.value<NSManagedObjectIDPtr>();
      if (id) {
        const bool sameTree =
            id->entity()->rootEntity() == against->rootEntity() && id->storeIdentifier() == store.uuid();
        return sameTree && !id->isTemporaryID() ? qlonglong(id->primaryKey()) : qlonglong(-1);
      }
    }
    return value;
  }

  QString constantSQL(const QVariant &value, const Operand &against) {
    if (bound) bound->emplace_back(value, against.objectEntity);
    return bind(boundValue(store, value, against.objectEntity));
  }

  static bool bindsNull(const QVariant &value) {
    const int type = value.metaType().id();
    return type != QMetaType::QString && type != QMetaType::LongLong && type != QMetaType::Int &&
           !SQLiteStore::sqlValue(value).isValid();
  }

  QString guard(const QString &sql) { return negation > 0 ? QStringLiteral("IFNULL(%1, 0)").arg(sql) : sql; }

  // The subquery over a to-many's members, its alias and FROM/WHERE text.
  QString membersFrom(const Operand &m, QString *memberAlias) {
    *memberAlias = QStringLiteral("t%1").arg((*nextAlias)++);
    auto &dest = store.tableOf(m.toMany->destinationEntity());
    if (m.toMany->usesJoinTable()) {
      const QString j = QStringLiteral("t%1").arg((*nextAlias)++);
      const bool owner = m.toMany->joinTableOwner() == m.toMany;
      return QStringLiteral("FROM %1 %2 JOIN %3 %4 ON %4.Z_PK = %2.%5 WHERE %2.%6 = %7.Z_PK")
          .arg(quoted(store.joinTable(m.toMany)), j, quoted(dest.name), *memberAlias,
               owner ? QStringLiteral("Z_DST") : QStringLiteral("Z_SRC"),
               owner ? QStringLiteral("Z_SRC") : QStringLiteral("Z_DST"), m.alias);
    }
    return QStringLiteral("FROM %1 %2 WHERE %2.%3 = %4.Z_PK")
        .arg(quoted(dest.name), *memberAlias, store.quotedColumn(m.toMany->inverseRelationship()), m.alias);
  }

  QString comparison(const NSEntityDescription *entity, const QString &alias, const NSComparisonPredicate *cp) {
    Operand left, right;
    if (!operand(entity, alias, cp->leftExpression().get(), &left) ||
        !operand(entity, alias, cp->rightExpression().get(), &right)) {
      ok = false;
      return {};
    }
    const auto op = cp->predicateOperatorType();
    auto modifier = cp->comparisonPredicateModifier();
    if (right.kind == Operand::ToMany || left.kind == Operand::ToMany) structural = false;
    if (right.kind == Operand::ToMany) {
      // "%@ IN members" / constant membership.
      if (modifier == NSDirectPredicateModifier && op == NSInPredicateOperatorType && left.kind == Operand::Constant &&
          right.rest.isEmpty()) {
        QString member;
        const QString from = membersFrom(right, &member);
        Operand self;
        self.objectEntity = right.toMany->destinationEntity();
        return QStringLiteral("EXISTS (SELECT 1 %1 AND %2.Z_PK = %3)")
            .arg(from, member, constantSQL(left.constant, self));
      }
      ok = false;
      return {};
    }
    if (left.kind == Operand::ToMany) {
      if (left.rest == QStringList{QStringLiteral("@count")} && modifier == NSDirectPredicateModifier) {
        QString member;
        const QString from = membersFrom(left, &member);
        left.kind = Operand::Column;
        left.sql = QStringLiteral("(SELECT COUNT(*) %1)").arg(from);
        left.attribute = nullptr;
      } else if (op == NSContainsPredicateOperatorType && left.rest.isEmpty() && right.kind == Operand::Constant &&
                 modifier == NSDirectPredicateModifier) {
        QString member;
        const QString from = membersFrom(left, &member);
        Operand self;
        self.objectEntity = left.toMany->destinationEntity();
        return QStringLiteral("EXISTS (SELECT 1 %1 AND %2.Z_PK = %3)")
            .arg(from, member, constantSQL(right.constant, self));
      } else {
        if (modifier == NSDirectPredicateModifier) modifier = NSAnyPredicateModifier;
        QString member;
        const QString from = membersFrom(left, &member);
        // The member side's joins belong inside the subquery.
        QString innerJoins;
        QHash<QString, QString> innerAliases;
        SQLBuilder inner{store, binds, &innerJoins, &innerAliases, nextAlias, 0, true};
        inner.negation = modifier == NSAllPredicateModifier ? negation + 1 : negation;
        auto memberPredicate = NSComparisonPredicate(
            left.rest.isEmpty() ? NSExpression::expressionForEvaluatedObject()
                                : NSExpression::expressionForKeyPath(left.rest.join(QLatin1Char('.'))),
            cp->rightExpression(), NSDirectPredicateModifier, op, cp->options());
        // Binds of the FROM part precede the condition's; none are bound there.
        const QString condition = inner.comparison(left.toMany->destinationEntity(), member, &memberPredicate);
        if (!inner.ok) {
          ok = false;
          return {};
        }
        QString sub = from;
        if (!innerJoins.isEmpty()) {
          // Put the joins before WHERE.
          const int at = int(sub.indexOf(QStringLiteral(" WHERE ")));
          sub.insert(at, innerJoins);
        }
        if (modifier == NSAllPredicateModifier)
          return QStringLiteral("NOT EXISTS (SELECT 1 %1 AND NOT (%2))").arg(sub, condition);
        if (modifier == NSNonePredicateModifier)
          return QStringLiteral("NOT EXISTS (SELECT 1 %1 AND (%2))").arg(sub, condition);
        return QStringLiteral("EXISTS (SELECT 1 %1 AND (%2))").arg(sub, condition);
      }
    }
    if (modifier != NSDirectPredicateModifier) {
      ok = false;
      return {};
    }
    if (left.kind == Operand::Constant && right.kind == Operand::Constant) {
      structural = false; // the text is the answer
      return NSComparisonPredicate::compare(op, cp->options(), left.constant, right.constant) ? QStringLiteral("1")
                                                                                              : QStringLiteral("0");
    }
    auto side = [&](const Operand &o, const Operand &other) {
      return o.kind == Operand::Column ? o.sql : constantSQL(o.constant, other);
    };
    const NSUInteger options =
        cp->options() & (NSCaseInsensitivePredicateOption | NSDiacriticInsensitivePredicateOption);
    auto viaFunction = [&] {
      const QString l = side(left, right);
      const QString r = side(right, left);
      return QStringLiteral("lm_compare(%1, %2, %3, %4)").arg(int(op)).arg(options).arg(l, r);
    };
    auto isNil = [](const Operand &o) {
      return o.kind == Operand::Constant && (!o.constant.isValid() || NSNull::isNull(o.constant));
    };
    switch (op) {
    case NSEqualToPredicateOperatorType:
    case NSNotEqualToPredicateOperatorType: {
      if (options) return viaFunction();
      const QString word = op == NSEqualToPredicateOperatorType ? QStringLiteral(" IS ") : QStringLiteral(" IS NOT ");
      if (isNil(right)) return side(left, right) + word + QStringLiteral("NULL");
      if (isNil(left)) return side(right, left) + word + QStringLiteral("NULL");
      const QString l = side(left, right);
      const QString r = side(right, left);
      // Against a value bound as other than NULL, "=" and "IS" keep the same rows unless negated;
      // "=" also lets SQLite turn a join whose related row it constrains into an inner one, which
      // can run from that row.
      if (op == NSEqualToPredicateOperatorType && negation == 0 &&
          (left.kind == Operand::Constant) != (right.kind == Operand::Constant) && !bindsNull(binds->back()))
        return l + QStringLiteral(" = ") + r;
      return l + word + r;
    }
    case NSLessThanPredicateOperatorType:
    case NSLessThanOrEqualToPredicateOperatorType:
    case NSGreaterThanPredicateOperatorType:
    case NSGreaterThanOrEqualToPredicateOperatorType: {
      static const char *const words[] = {" < ", " <= ", " > ", " >= "};
      const QString l = side(left, right);
      return guard(l + QLatin1String(words[op]) + side(right, left));
    }
    case NSBetweenPredicateOperatorType: {
      if (right.kind != Operand::Constant || left.kind != Operand::Column) break;
      const QVariantList bounds = collectionMembers(right.constant);
      if (bounds.size() != 2) break;
      const QString l = left.sql;
      const QString lo = constantSQL(bounds[0], left);
      const QString hi = constantSQL(bounds[1], left);
      return guard(QStringLiteral("(%1 >= %2 AND %1 <= %3)").arg(l, lo, hi));
    }
    case NSInPredicateOperatorType: {
      if (right.kind == Operand::Constant && left.kind == Operand::Column && isCollection(right.constant)) {
        const QVariantList members = collectionMembers(right.constant);
        if (members.isEmpty()) return QStringLiteral("0");
        if (options) {
          QStringList any;
          for (auto &m : members)
            any << QStringLiteral("lm_compare(%1, %2, %3, %4)")
                       .arg(int(NSEqualToPredicateOperatorType))
                       .arg(options)
                       .arg(left.sql, constantSQL(m, left));
          return QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
        }
        // The marks are written as they are bound: lists run to hundreds of members.
        QString marks;
        marks.reserve(members.size() * 2);
        binds->reserve(binds->size() + std::size_t(members.size()));
        bool hasNil = false;
        for (auto &m : members) {
          if (!m.isValid() || NSNull::isNull(m)) {
            hasNil = true;
            continue;
          }
          if (!marks.isEmpty()) marks += QLatin1Char(',');
          marks += constantSQL(m, left);
        }
        QString sql = marks.isEmpty() ? QStringLiteral("0")
                                      : guard(left.sql + QStringLiteral(" IN (") + marks + QLatin1Char(')'));
        if (hasNil) sql = QStringLiteral("(%1 OR %2 IS NULL)").arg(sql, left.sql);
        return sql;
      }
      if (right.kind == Operand::Column && right.attribute && right.attribute->attributeType() == NSStringAttributeType)
        return viaFunction();
      break;
    }
    case NSContainsPredicateOperatorType:
    case NSBeginsWithPredicateOperatorType:
    case NSEndsWithPredicateOperatorType:
    case NSLikePredicateOperatorType:
    case NSMatchesPredicateOperatorType:
      if ((left.kind == Operand::Column && !left.attribute) || (right.kind == Operand::Column && !right.attribute))
        break;
      if (isCollection(left.constant) || isCollection(right.constant)) break;
      return viaFunction();
    default: break;
    }
    ok = false;
    return {};
  }

  QString predicate(const NSEntityDescription *entity, const QString &alias, const NSPredicate *p) {
    bool constant = false;
    if (p->isConstant(&constant)) return constant ? QStringLiteral("1") : QStringLiteral("0");
    if (auto *cp = dynamic_cast<const NSComparisonPredicate *>(p)) return comparison(entity, alias, cp);
    auto *compound = dynamic_cast<const NSCompoundPredicate *>(p);
    if (!compound) {
      ok = false;
      return {};
    }
    if (compound->compoundPredicateType() == NSNotPredicateType) {
      ++negation;
      const QString inner = compound->subpredicates().empty()
                                ? QStringLiteral("1")
                                : predicate(entity, alias, compound->subpredicates().front().get());
      --negation;
      return QStringLiteral("NOT (%1)").arg(inner);
    }
    const bool isAnd = compound->compoundPredicateType() == NSAndPredicateType;
    if (compound->subpredicates().empty()) return isAnd ? QStringLiteral("1") : QStringLiteral("0");
    QStringList parts;
    for (auto &sub : compound->subpredicates())
      parts << QLatin1Char('(') + predicate(entity, alias, sub.get()) + QLatin1Char(')');
    return parts.join(isAnd ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
  }
};

// The key a fetch's statement is cached under: what its text is made from, in a form no SQL text
// takes (it starts with a control character), so neither can stand for the other.
std::string SQLiteStore::fetchShape(char kind, const NSEntityDescription *entity, bool subentities, bool bounded,
                                    const SQLFragment &fragment) {
  std::string key{'\x01', kind, subentities ? 's' : '-', bounded ? 'b' : '-'};
  key += std::to_string(entity->index());
  key += '\x1f';
  // Each part as its UTF-16 units after its length: no conversion, and no part's text can run
  // into the next.
  std::size_t size = key.size();
  for (const QString *part : {&fragment.joins, &fragment.where, &fragment.orderBy})
    size += sizeof(qsizetype) + std::size_t(part->size()) * sizeof(char16_t);
  key.reserve(size);
  for (const QString *part : {&fragment.joins, &fragment.where, &fragment.orderBy}) {
    const qsizetype length = part->size();
    key.append(reinterpret_cast<const char *>(&length), sizeof length);
    key.append(reinterpret_cast<const char *>(part->utf16()), std::size_t(length) * sizeof(char16_t));
  }
  return key;
}

QString SQLiteStore::kindFilter(const NSEntityDescription *entity, bool subentities, const QString &alias,
                                bool besideCondition) const {
  if (subentities && !entity->superentity()) return QStringLiteral("1");
  QStringList codes;
  if (subentities)
    for (int k : entity->kindIndices())
      codes << QString::number(m_codes[k]);
  else
    codes << QString::number(m_codes[entity->index()]);
  // Without statistics SQLite prefers one equality on the kind's index over a list of keys on
  // theirs, and reads every row of the kind; beside a condition the kind is only checked ("+").
  return QStringLiteral("%1%2.Z_ENT IN (%3)")
      .arg(besideCondition ? QStringLiteral("+") : QString(), alias, codes.join(QLatin1Char(',')));
}

namespace {

// The shape of a predicate as the SQL builder reads it, written into `key`, with its constants in
// the order the builder binds them. Tagged and length-prefixed, so two shapes never write the same
// key. False for parts whose text a shape cannot tell (the builder then runs as always).
struct PredicateShape {
  std::string *key;
  std::vector<QVariant> *constants;

  void number(std::uint64_t n) { key->append(reinterpret_cast<const char *>(&n), sizeof n); }
  void text(const QString &t) {
    number(std::uint64_t(t.size()));
    key->append(reinterpret_cast<const char *>(t.utf16()), std::size_t(t.size()) * sizeof(char16_t));
  }
  static bool isNil(const QVariant &v) { return !v.isValid() || NSNull::isNull(v); }
  static bool isObject(const QVariant &v) {
    if (NSManagedObjectFromVariant(v)) return true;
    return v.metaType() == QMetaType::fromType<NSManagedObjectIDPtr>() && v.value<NSManagedObjectIDPtr>();
  }
  bool side(const NSExpression *e) {
    switch (e->expressionType()) {
    case NSConstantValueExpressionType: key->push_back('c'); return true;
    case NSEvaluatedObjectExpressionType: key->push_back('s'); return true;
    case NSKeyPathExpressionType:
      key->push_back('k');
      text(e->keyPath());
      return true;
    default: return false;
    }
  }

  // After the sides, what of the one constant the text depends on: a list's length and which of
  // its members are nil, nil, an object (bound as its row), or whether its value binds as NULL.
  bool comparison(const NSComparisonPredicate *cp) {
    const NSExpression *l = cp->leftExpression().get(), *r = cp->rightExpression().get();
    const auto op = cp->predicateOperatorType();
    key->push_back('p');
    number(op);
    number(cp->comparisonPredicateModifier());
    number(cp->options());
    if (!side(l) || !side(r)) return false;
    const bool lc = l->expressionType() == NSConstantValueExpressionType;
    const bool rc = r->expressionType() == NSConstantValueExpressionType;
    if (lc && rc) return false; // answered by the values
    if (!lc && !rc) return true;
    const QVariant &value = lc ? l->constantValue() : r->constantValue();
    const bool folded = cp->options() & (NSCaseInsensitivePredicateOption | NSDiacriticInsensitivePredicateOption);
    if (isCollection(value)) {
      if (!rc || (op != NSInPredicateOperatorType && op != NSBetweenPredicateOperatorType)) return false;
      if (value.metaType().id() == QMetaType::QStringList && op == NSInPredicateOperatorType) {
        // The usual list, of texts, none of them nil: read in place.
        const auto &texts = *static_cast<const QStringList *>(value.constData());
        key->push_back('l');
        number(std::uint64_t(texts.size()));
        key->append(std::size_t(texts.size()), 'v');
        constants->reserve(constants->size() + std::size_t(texts.size()));
        for (const QString &t : texts)
          constants->emplace_back(t);
        return true;
      }
      const QVariantList members = collectionMembers(value);
      key->push_back('l');
      number(std::uint64_t(members.size()));
      for (const QVariant &m : members)
        key->push_back(isNil(m) ? 'n' : 'v');
      if (op == NSBetweenPredicateOperatorType) {
        if (members.size() == 2) constants->insert(constants->end(), members.begin(), members.end());
      } else {
        for (const QVariant &m : members)
          if (folded || !isNil(m)) constants->push_back(m);
      }
      return true;
    }
    if (isNil(value)) {
      key->push_back('n');
      // IS NULL binds nothing.
      if ((op == NSEqualToPredicateOperatorType || op == NSNotEqualToPredicateOperatorType) && !folded) return true;
    } else {
      key->push_back(isObject(value) ? 'o' : SQLBuilder::bindsNull(value) ? 'z' : 'v');
    }
    constants->push_back(value);
    return true;
  }

  bool predicate(const NSPredicate *p) {
    bool value = false;
    if (p->isConstant(&value)) return key->push_back(value ? 'T' : 'F'), true;
    if (auto *cp = dynamic_cast<const NSComparisonPredicate *>(p)) return comparison(cp);
    auto *compound = dynamic_cast<const NSCompoundPredicate *>(p);
    if (!compound) return false;
    key->push_back('g');
    number(compound->compoundPredicateType());
    const auto &subs = compound->subpredicates();
    // NOT reads its first subpredicate only.
    const std::size_t count =
        compound->compoundPredicateType() == NSNotPredicateType ? std::min<std::size_t>(subs.size(), 1) : subs.size();
    number(count);
    for (std::size_t i = 0; i < count; ++i)
      if (!predicate(subs[i].get())) return false;
    return true;
  }
};

} // namespace

// The SQL a fetch's shape was translated to, the values its constants bind taken afresh each
// time: a sync asks the same few shapes for every list it reads.
struct SQLiteStore::TranslatedShape {
  QString joins, where, orderBy;
  QHash<QString, QString> joinAliases;
  std::vector<const NSEntityDescription *> against; // per bound constant
};

bool SQLiteStore::translate(const NSEntityDescription *entity, const NSPredicate *predicate,
                            const std::vector<NSSortDescriptorPtr> &sort, SQLFragment *fragment) {
  std::string key;
  key.reserve(128);
  key.push_back('\x03');
  key.append(std::to_string(entity->index()));
  std::vector<QVariant> constants;
  bool keyed = true;
  {
    PredicateShape shape{&key, &constants};
    shape.number(sort.size());
    for (auto &d : sort) {
      shape.text(d->key());
      shape.number(d->ascending());
      shape.number(std::uint64_t(d->comparison()));
    }
    if (predicate) keyed = shape.predicate(predicate);
  }
  if (keyed)
    if (auto it = m_translations.find(key);
        it != m_translations.end() && it->second.against.size() == constants.size()) {
      const TranslatedShape &known = it->second;
      fragment->joins = known.joins;
      fragment->where = known.where;
      fragment->orderBy = known.orderBy;
      fragment->joinAliases = known.joinAliases;
      fragment->binds.reserve(constants.size());
      for (std::size_t i = 0; i < constants.size(); ++i)
        fragment->binds.push_back(known.against[i] ? SQLBuilder::boundValue(*this, constants[i], known.against[i])
                                                   : std::move(constants[i]));
      return true;
    }

  QHash<QString, QString> aliases;
  int nextAlias = 1;
  std::vector<std::pair<QVariant, const NSEntityDescription *>> bound;
  SQLBuilder builder{*this, &fragment->binds, &fragment->joins, &aliases, &nextAlias};
  builder.bound = &bound;
  if (predicate) {
    fragment->where = builder.predicate(entity, QStringLiteral("t0"), predicate);
    if (!builder.ok) return false;
  }
  QStringList order;
  for (auto &d : sort) {
    SQLBuilder::Operand o;
    SQLBuilder sorter{*this, &fragment->orderBinds, &fragment->joins, &aliases, &nextAlias};
    if (!sorter.resolve(entity, QStringLiteral("t0"), d->key().split(QLatin1Char('.')), &o) ||
        o.kind != SQLBuilder::Operand::Column)
      return false;
    const bool text = o.attribute && o.attribute->attributeType() == NSStringAttributeType;
    order << o.sql + (text ? collationFor(d->comparison()) : QString()) +
                 (d->ascending() ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
  }
  order << QStringLiteral("t0.Z_PK");
  fragment->orderBy = order.join(QStringLiteral(", "));
  fragment->joinAliases = aliases;
  // Kept only when the shape saw the very constants the builder bound, in its order.
  bool same = keyed && builder.structural && bound.size() == constants.size();
  for (std::size_t i = 0; same && i < bound.size(); ++i)
    same = bound[i].first.metaType() == constants[i].metaType() && bound[i].first == constants[i];
  if (same) {
    if (m_translations.size() >= kTranslationCacheSize) m_translations.clear();
    TranslatedShape &known = m_translations[key];
    known = {fragment->joins, fragment->where, fragment->orderBy, fragment->joinAliases, {}};
    for (const auto &b : bound)
      known.against.push_back(b.second);
  }
  return true;
}

std::string SQLiteStore::fetchSQL(const QString &columns, const NSEntityDescription *entity, bool subentities,
                                  bool bounded, const SQLFragment &fragment) const {
  QString sql = QStringLiteral("SELECT %1 FROM %2 t0%3 WHERE %4")
                    .arg(columns, quoted(tableOf(entity).name), fragment.joins,
                         kindFilter(entity, subentities, QStringLiteral("t0"), !fragment.where.isEmpty()));
  if (!fragment.where.isEmpty()) sql += QStringLiteral(" AND (") + fragment.where + QLatin1Char(')');
  if (!fragment.orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + fragment.orderBy;
  if (bounded) sql += QStringLiteral(" LIMIT ? OFFSET ?");
  return sql.toStdString();
}

bool SQLiteStore::bindFetch(sqlite3_stmt *st, const SQLFragment &fragment, NSUInteger limit, NSUInteger offset,
                            NSErrorPtr *error) {
  // The condition's values, then the order's, then the bounds.
  int next = 1;
  if (!bindAll(st, fragment.binds, error, next)) return false;
  next += int(fragment.binds.size());
  if (!bindAll(st, fragment.orderBinds, error, next)) return false;
  next += int(fragment.orderBinds.size());
  return !(limit || offset) || bindAll(st, {limit ? qlonglong(limit) : qlonglong(-1), qlonglong(offset)}, error, next);
}

bool SQLiteStore::selectRows(const NSEntityDescription *entity, bool subentities, const SQLFragment &fragment,
                             NSUInteger limit, NSUInteger offset, bool idsOnly, std::vector<RowData> *rows,
                             NSErrorPtr *error) {
  auto &t = tableOf(entity);
  // Without a limit the ordering runs in SQLite's sorter, not in a bounded b-tree.
  const bool bounded = limit || offset;
  auto st = prepare(
      fetchShape(idsOnly ? 'I' : 'R', entity, subentities, bounded, fragment),
      [&] {
        return fetchSQL(idsOnly ? QStringLiteral("t0.Z_PK, t0.Z_ENT") : selectColumns(t.root, QStringLiteral("t0")),
                        entity, subentities, bounded, fragment);
      },
      error);
  if (!st || !bindFetch(st, fragment, limit, offset, error)) return false;
  int rc;
  RowLayout layout;
  const KeptRows *kept = nullptr;
  bool first = true;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    RowData row;
    if (idsOnly) {
      row.pk = sqlite3_column_int64(st, 0);
      row.entity = modelIndexForCode(sqlite3_column_int(st, 1));
    } else {
      // Asked once the statement reads, so a commit of another connection is seen.
      if (std::exchange(first, false)) kept = keptRowsNow();
      readRow(st, 0, &row, &layout, kept);
    }
    if (row.entity >= 0) rows->push_back(std::move(row));
  }
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return NSSetError(error, sqlError(QStringLiteral("Fetching"))), false;
  return true;
}

bool SQLiteStore::selectKeyedRows(const NSEntityDescription *entity, bool subentities, const SQLFragment &fragment,
                                  const QStringList &keyPaths, NSUInteger limit, NSUInteger offset,
                                  std::vector<KeyedRow> *rows, bool *keysRead, NSErrorPtr *error) {
  // The keys reuse the fragment's joins; joins of their own are numbered apart from its.
  SQLFragment keyed = fragment;
  QHash<QString, QString> aliases = fragment.joinAliases;
  int nextAlias = 1000;
  std::vector<QVariant> noBinds;
  QString columns = QStringLiteral("t0.Z_PK, t0.Z_ENT, t0.Z_OPT");
  std::vector<const NSAttributeDescription *> keyAttributes;
  *keysRead = true;
  for (const QString &path : keyPaths) {
    SQLBuilder::Operand o;
    SQLBuilder resolver{*this, &noBinds, &keyed.joins, &aliases, &nextAlias};
    if (!resolver.resolve(entity, QStringLiteral("t0"), path.split(QLatin1Char('.')), &o) ||
        o.kind != SQLBuilder::Operand::Column || !o.attribute || !noBinds.empty()) {
      *keysRead = false;
      break;
    }
    columns += QStringLiteral(", ") + o.sql;
    keyAttributes.push_back(o.attribute);
  }
  if (!*keysRead) {
    keyed.joins = fragment.joins;
    columns = QStringLiteral("t0.Z_PK, t0.Z_ENT, t0.Z_OPT");
    keyAttributes.clear();
  }
  const bool bounded = limit || offset;
  std::string shape = fetchShape('K', entity, subentities, bounded, keyed);
  shape += '\x1f';
  shape += columns.toStdString();
  auto st = prepare(shape, [&] { return fetchSQL(columns, entity, subentities, bounded, keyed); }, error);
  if (!st || !bindFetch(st, keyed, limit, offset, error)) return false;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    KeyedRow row;
    row.ref = {sqlite3_column_int64(st, 0), modelIndexForCode(sqlite3_column_int(st, 1))};
    if (row.ref.entity < 0) continue;
    row.version = sqlite3_column_int64(st, 2);
    row.keys.reserve(qsizetype(keyAttributes.size()));
    for (std::size_t i = 0; i < keyAttributes.size(); ++i)
      row.keys.append(columnValue(st, 3 + int(i), keyAttributes[i]->attributeType()));
    rows->push_back(std::move(row));
  }
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return NSSetError(error, sqlError(QStringLiteral("Fetching"))), false;
  return true;
}

bool SQLiteStore::countRows(const NSEntityDescription *entity, bool subentities, const SQLFragment &fragment,
                            NSUInteger limit, NSUInteger offset, NSUInteger *count, NSErrorPtr *error) {
  auto &t = tableOf(entity);
  auto st = prepare(
      fetchShape('C', entity, subentities, true, fragment),
      [&] {
        QString sql = QStringLiteral("SELECT t0.Z_PK FROM %1 t0%2 WHERE %3")
                          .arg(quoted(t.name), fragment.joins,
                               kindFilter(entity, subentities, QStringLiteral("t0"), !fragment.where.isEmpty()));
        if (!fragment.where.isEmpty()) sql += QStringLiteral(" AND (") + fragment.where + QLatin1Char(')');
        return QStringLiteral("SELECT COUNT(*) FROM (%1 LIMIT ? OFFSET ?)").arg(sql).toStdString();
      },
      error);
  if (!st) return false;
  std::vector<QVariant> values = fragment.binds;
  values.push_back(limit ? qlonglong(limit) : qlonglong(-1));
  values.push_back(qlonglong(offset));
  if (!bindAll(st, values, error)) return false;
  const int rc = sqlite3_step(st);
  *count = rc == SQLITE_ROW ? NSUInteger(sqlite3_column_int64(st, 0)) : 0;
  sqlite3_reset(st);
  if (rc != SQLITE_ROW) return NSSetError(error, sqlError(QStringLiteral("Counting"))), false;
  return true;
}

bool SQLiteStore::selectDictionaries(const NSEntityDescription *entity, const NSFetchRequest &request,
                                     const std::vector<QVariant> &, std::vector<QVariantMap> *rows, NSErrorPtr *error) {
  return selectFetchedProperties(entity, request, rows, nullptr, error);
}

bool SQLiteStore::selectValues(const NSEntityDescription *entity, const NSFetchRequest &request,
                               std::vector<std::vector<QVariant>> *rows, NSErrorPtr *error) {
  return selectFetchedProperties(entity, request, nullptr, rows, error);
}

bool SQLiteStore::selectFetchedProperties(const NSEntityDescription *entity, const NSFetchRequest &request,
                                          std::vector<QVariantMap> *rows,
                                          std::vector<std::vector<QVariant>> *valueRows, NSErrorPtr *error) {
  SQLFragment fragment;
  if (!translate(entity, request.predicate().get(), request.sortDescriptors(), &fragment)) {
    NSSetError(
        error,
        makeError(NSCoreDataError,
                  QStringLiteral("A dictionary fetch of %1 has a predicate or order the store cannot run: %2")
                      .arg(entity->name(), request.predicate() ? request.predicate()->predicateFormat() : QString())));
    return false;
  }
  QHash<QString, QString> aliases;
  int nextAlias = 100;
  std::vector<QVariant> selectBinds;
  SQLBuilder builder{*this, &selectBinds, &fragment.joins, &aliases, &nextAlias};

  struct Column {
    QString name;
    QString sql;
    NSAttributeType type = NSUndefinedAttributeType;
    const NSEntityDescription *objectEntity = nullptr; // an ID: the row and entity columns follow
    bool object = false;
  };
  std::function<bool(const NSExpression *, QString *, NSAttributeType *, Column *)> expression =
      [&](const NSExpression *e, QString *sql, NSAttributeType *type, Column *column) -> bool {
    switch (e->expressionType()) {
    case NSEvaluatedObjectExpressionType:
      column->object = true;
      column->objectEntity = entity;
      *sql = QStringLiteral("t0.Z_PK, t0.Z_ENT");
      return true;
    case NSConstantValueExpressionType: *sql = builder.bind(e->constantValue()); return true;
    case NSKeyPathExpressionType: {
      SQLBuilder::Operand o;
      if (!builder.resolve(entity, QStringLiteral("t0"), e->keyPath().split(QLatin1Char('.')), &o) ||
          o.kind != SQLBuilder::Operand::Column)
        return false;
      if (!o.attribute) {
        column->object = true;
        column->objectEntity = o.objectEntity;
        const QString entitySql = o.sql.endsWith(QLatin1String(".Z_PK\"")) || o.sql.endsWith(QLatin1String(".Z_PK"))
                                      ? o.sql.left(o.sql.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".Z_ENT")
                                      : QString(o.sql).replace(QStringLiteral("\"ZR_"), QStringLiteral("\"ZE_"));
        *sql = o.sql + QStringLiteral(", ") + entitySql;
        return true;
      }
      *sql = o.sql;
      if (*type == NSUndefinedAttributeType) *type = o.attribute->attributeType();
      return true;
    }
    case NSFunctionExpressionType: {
      static const QHash<QString, QString> aggregates{{QStringLiteral("max:"), QStringLiteral("MAX")},
                                                      {QStringLiteral("min:"), QStringLiteral("MIN")},
                                                      {QStringLiteral("sum:"), QStringLiteral("SUM")},
                                                      {QStringLiteral("count:"), QStringLiteral("COUNT")},
                                                      {QStringLiteral("average:"), QStringLiteral("AVG")}};
      static const QHash<QString, QString> arithmetic{{QStringLiteral("add:to:"), QStringLiteral("+")},
                                                      {QStringLiteral("from:subtract:"), QStringLiteral("-")},
                                                      {QStringLiteral("multiply:by:"), QStringLiteral("*")},
                                                      {QStringLiteral("divide:by:"), QStringLiteral("/")}};
      if (aggregates.contains(e->function()) && e->arguments().size() == 1) {
        QString inner;
        NSAttributeType innerType = NSUndefinedAttributeType;
        if (!expression(e->arguments()[0].get(), &inner, &innerType, column) || column->object) return false;
        *sql = aggregates.value(e->function()) + QLatin1Char('(') + inner + QLatin1Char(')');
        if (*type == NSUndefinedAttributeType)
          *type = e->function() == QLatin1String("count:")     ? NSInteger64AttributeType
                  : e->function() == QLatin1String("average:") ? NSDoubleAttributeType
                                                               : innerType;
        return true;
      }
      if (arithmetic.contains(e->function()) && e->arguments().size() == 2) {
        QString a, b;
        NSAttributeType ta = NSUndefinedAttributeType, tb = NSUndefinedAttributeType;
        if (!expression(e->arguments()[0].get(), &a, &ta, column) ||
            !expression(e->arguments()[1].get(), &b, &tb, column) || column->object)
          return false;
        *sql = QStringLiteral("(%1 %2 %3)").arg(a, arithmetic.value(e->function()), b);
        if (*type == NSUndefinedAttributeType) *type = NSDoubleAttributeType;
        return true;
      }
      return false;
    }
    default: return false;
    }
  };
  auto columnFor = [&](const NSFetchProperty &property, Column *column) -> bool {
    if (auto *name = std::get_if<QString>(&property)) {
      column->name = *name;
      auto e = NSExpression::expressionForKeyPath(*name);
      return expression(e.get(), &column->sql, &column->type, column);
    }
    auto &description = std::get<NSExpressionDescriptionPtr>(property);
    if (!description || !description->expression()) return false;
    column->name = description->name();
    column->type = description->expressionResultType() == NSObjectIDAttributeType ? NSUndefinedAttributeType
                                                                                  : description->expressionResultType();
    return expression(description->expression().get(), &column->sql, &column->type, column);
  };

  std::vector<Column> columns;
  auto properties = request.propertiesToFetch();
  if (properties.empty())
    for (auto *a : entity->attributes())
      properties.push_back(a->name());
  for (auto &p : properties) {
    Column c;
    if (!columnFor(p, &c)) {
      NSSetError(error, makeError(NSCoreDataError,
                                  QStringLiteral("Cannot fetch property %1 of %2")
                                      .arg(std::holds_alternative<QString>(p) ? std::get<QString>(p)
                                                                              : QStringLiteral("(expression)"),
                                           entity->name())));
      return false;
    }
    columns.push_back(c);
  }
  std::vector<QVariant> groupBinds;
  QStringList groups;
  {
    SQLBuilder grouper{*this, &groupBinds, &fragment.joins, &aliases, &nextAlias};
    for (auto &g : request.propertiesToGroupBy()) {
      Column c;
      std::swap(builder.binds, grouper.binds);
      const bool good = columnFor(g, &c);
      std::swap(builder.binds, grouper.binds);
      if (!good) {
        NSSetError(error,
                   makeError(NSCoreDataError, QStringLiteral("Cannot group %1 by that property").arg(entity->name())));
        return false;
      }
      groups << c.sql;
    }
  }
  auto &t = tableOf(entity);
  QStringList selectList;
  for (auto &c : columns)
    selectList << c.sql;
  QString sql =
      QStringLiteral("SELECT %1%2 FROM %3 t0%4 WHERE %5")
          .arg(request.returnsDistinctResults() ? QStringLiteral("DISTINCT ") : QString(),
               selectList.join(QStringLiteral(", ")), quoted(t.name), fragment.joins,
               kindFilter(entity, request.includesSubentities(), QStringLiteral("t0"), !fragment.where.isEmpty()));
  if (!fragment.where.isEmpty()) sql += QStringLiteral(" AND (") + fragment.where + QLatin1Char(')');
  if (!groups.isEmpty()) sql += QStringLiteral(" GROUP BY ") + groups.join(QStringLiteral(", "));
  // The row number only orders plain rows; grouped and distinct rows keep their own order, and rows
  // read as values come in the store's order unless the request sorts them (a join then needs no
  // sort of its own).
  QString order = fragment.orderBy;
  if (valueRows && request.sortDescriptors().empty()) order.clear();
  if (!groups.isEmpty() || request.returnsDistinctResults()) {
    order.remove(QStringLiteral(", t0.Z_PK"));
    order.remove(QStringLiteral("t0.Z_PK"));
    if (order.isEmpty() && !groups.isEmpty()) order = groups.join(QStringLiteral(", "));
  }
  if (!order.isEmpty()) sql += QStringLiteral(" ORDER BY ") + order;
  sql += QStringLiteral(" LIMIT ? OFFSET ?");
  auto st = prepare(sql, error);
  if (!st) return false;
  std::vector<QVariant> values = selectBinds;
  values.insert(values.end(), fragment.binds.begin(), fragment.binds.end());
  values.insert(values.end(), groupBinds.begin(), groupBinds.end());
  if (!order.isEmpty()) values.insert(values.end(), fragment.orderBinds.begin(), fragment.orderBinds.end());
  values.push_back(request.fetchLimit() ? qlonglong(request.fetchLimit()) : qlonglong(-1));
  values.push_back(qlonglong(request.fetchOffset()));
  if (!bindAll(st, values, error)) return false;
  // Each row's map is filled in key order, every entry going in at its end; where a column starts.
  std::vector<std::size_t> byName(columns.size());
  std::vector<int> firstIndex(columns.size());
  for (std::size_t i = 0, index = 0; i < columns.size(); ++i) {
    byName[i] = i;
    firstIndex[i] = int(index);
    index += columns[i].object ? 2 : 1;
  }
  std::stable_sort(byName.begin(), byName.end(),
                   [&](std::size_t a, std::size_t b) { return columns[a].name < columns[b].name; });
  // A column's value; invalid for none.
  auto valueOf = [&](const Column &c, int index) -> QVariant {
    if (!c.object) return columnValue(st, index, c.type);
    if (sqlite3_column_type(st, index) == SQLITE_NULL) return {};
    const int model = modelIndexForCode(sqlite3_column_int(st, index + 1));
    if (model < 0) return {};
    return QVariant::fromValue(NSManagedObjectIDPtr(std::make_shared<NSManagedObjectID>(
        m_model->entityAtIndex(model)->shared(), m_uuid, sqlite3_column_int64(st, index))));
  };
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    if (valueRows) {
      std::vector<QVariant> row;
      row.reserve(columns.size());
      for (std::size_t i = 0; i < columns.size(); ++i)
        row.push_back(valueOf(columns[i], firstIndex[i]));
      valueRows->push_back(std::move(row));
      continue;
    }
    QVariantMap row;
    for (const std::size_t i : byName) {
      QVariant v = valueOf(columns[i], firstIndex[i]);
      if (v.isValid()) row.insert(row.cend(), columns[i].name, std::move(v));
    }
    rows->push_back(std::move(row));
  }
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) return NSSetError(error, sqlError(QStringLiteral("Fetching dictionaries"))), false;
  return true;
}

} // namespace coredata
