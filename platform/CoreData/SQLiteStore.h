#pragma once
// The SQLite side of a store: the schema of a model (one table per inheritance tree, join
// tables for many-to-many), migration, rows in and out, and fetches translated to SQL. Every
// value reaches SQL as a bound parameter. Callers hold the coordinator's lock.

#include "CoreData/CoreDataInternal.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSManagedObjectModel.h"
#include "Foundation/NSError.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace coredata {

// A WHERE clause (or an ORDER BY) with its parameters, over the fetched entity's table "t0".
struct SQLFragment {
  QString joins;
  QString where;
  QString orderBy;
  std::vector<QVariant> binds;
  std::vector<QVariant> orderBinds;
  // The joins by "alias.relationship": the columns a fetch reads with its rows over the same
  // relationships come from the same joined rows (and SQLite then keeps them once in its sort).
  QHash<QString, QString> joinAliases;
};

class SQLiteStore {
  struct CachedStatement;

public:
  // A prepared statement in use: reset and handed back to the cache when it goes. A statement
  // whose text is already in use up the stack is prepared anew for the inner user.
  class Statement {
  public:
    Statement() = default;
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) = delete;
    Statement(const Statement &) = delete;
    ~Statement();
    operator sqlite3_stmt *() const { return m_handle; }

  private:
    friend class SQLiteStore;
    Statement(sqlite3_stmt *handle, CachedStatement *cached) : m_handle(handle), m_cached(cached) {}
    sqlite3_stmt *m_handle = nullptr;
    CachedStatement *m_cached = nullptr; // null: owned, finalized here
  };

  // Opens or creates the file (":memory:" for an in-memory store) for the model, migrating an
  // older layout when `migrate` allows it.
  static std::shared_ptr<SQLiteStore> open(const QString &path, const NSManagedObjectModel *model, bool migrate,
                                           bool readOnly, NSErrorPtr *error);
  static QVariantMap readMetadata(const QString &path, NSErrorPtr *error);
  ~SQLiteStore();

  const QString &uuid() const { return m_uuid; }
  const QVariantMap &metadata() const { return m_metadata; }
  [[nodiscard]] bool writeMetadata(const QVariantMap &metadata, NSErrorPtr *error);

  // Rows.
  [[nodiscard]] bool fetchRow(const NSEntityDescription *entity, std::int64_t pk, std::optional<RowData> *row,
                              NSErrorPtr *error);
  [[nodiscard]] bool fetchMembers(const NSRelationshipDescription *r, std::int64_t sourcePk,
                                  std::vector<RowRef> *members, NSErrorPtr *error);

  // Writing, inside begin()/commit().
  [[nodiscard]] bool begin(NSErrorPtr *error);
  [[nodiscard]] bool commit(NSErrorPtr *error);
  void rollback();
  [[nodiscard]] bool reservePrimaryKeys(const NSEntityDescription *entity, std::int64_t count, std::int64_t *first,
                                        NSErrorPtr *error);
  // The row's version, 0 when the row does not exist.
  [[nodiscard]] bool rowVersion(const NSEntityDescription *entity, std::int64_t pk, std::int64_t *version,
                                NSErrorPtr *error);
  // Moves the row's version from `version` to the next, only when it is at `version`: `advanced`
  // says whether it was (one statement for the check and the write of a row whose only change is
  // to its to-many sets).
  [[nodiscard]] bool advanceVersion(const NSEntityDescription *entity, std::int64_t pk, std::int64_t version,
                                    bool *advanced, NSErrorPtr *error);
  // Writes new rows of one entity, in the order given. On failure the transaction may have been
  // rolled back already; rollback() is still the caller's to call.
  [[nodiscard]] bool insertRows(const NSEntityDescription *entity, const RowData *const *rows, std::size_t count,
                                NSErrorPtr *error);
  // Writes the masked attributes and to-one columns and sets the row's version to row.version.
  [[nodiscard]] bool updateRow(const NSEntityDescription *entity, const RowData &row, const SlotFlags &attributes,
                               const SlotFlags &toOne, NSErrorPtr *error);
  [[nodiscard]] bool deleteRow(const NSEntityDescription *entity, std::int64_t pk, NSErrorPtr *error);
  [[nodiscard]] bool setJoin(const NSRelationshipDescription *r, std::int64_t sourcePk, std::int64_t destinationPk,
                             bool present, NSErrorPtr *error);

  // Fetches. `predicateSQL` false: the predicate could not be translated (nothing was run).
  [[nodiscard]] bool translate(const NSEntityDescription *entity, const NSPredicate *predicate,
                               const std::vector<NSSortDescriptorPtr> &sort, SQLFragment *fragment);
  [[nodiscard]] bool selectRows(const NSEntityDescription *entity, bool subentities, const SQLFragment &fragment,
                                NSUInteger limit, NSUInteger offset, bool idsOnly, std::vector<RowData> *rows,
                                NSErrorPtr *error);
  // A batched fetch's rows by reference and version, in the fragment's order, with each row's
  // values of `keyPaths` (attributes of the fetched entity or reached through to-ones) in
  // `keys`. `keysRead` false: a path is no stored attribute, and no values were read.
  struct KeyedRow {
    RowRef ref;
    std::int64_t version = 0;
    QVariantList keys;
  };
  [[nodiscard]] bool selectKeyedRows(const NSEntityDescription *entity, bool subentities, const SQLFragment &fragment,
                                     const QStringList &keyPaths, NSUInteger limit, NSUInteger offset,
                                     std::vector<KeyedRow> *rows, bool *keysRead, NSErrorPtr *error);
  [[nodiscard]] bool countRows(const NSEntityDescription *entity, bool subentities, const SQLFragment &fragment,
                               NSUInteger limit, NSUInteger offset, NSUInteger *count, NSErrorPtr *error);
  [[nodiscard]] bool selectDictionaries(const NSEntityDescription *entity, const NSFetchRequest &request,
                                        const std::vector<QVariant> &idsEntityHint, std::vector<QVariantMap> *rows,
                                        NSErrorPtr *error);
  // The same rows as values in the order of the properties to fetch (invalid for none); without sort
  // descriptors the rows come in no set order.
  [[nodiscard]] bool selectValues(const NSEntityDescription *entity, const NSFetchRequest &request,
                                  std::vector<std::vector<QVariant>> *rows, NSErrorPtr *error);

  // Checkpoints of the write-ahead log done in the background so far; waits up to `bound` for at
  // least `count` of them and answers how many there are.
  std::uint64_t waitForCheckpoints(std::uint64_t count, std::chrono::milliseconds bound) const;

  int entityCode(int modelIndex) const { return m_codes[modelIndex]; }
  int modelIndexForCode(int code) const;
  const NSManagedObjectModel *model() const { return m_model; }

  // Value as bound to SQL: numbers, text, blobs, NULL; objects and IDs as their row numbers.
  static QVariant sqlValue(const QVariant &value);

  // The cached statement for the SQL (null and an error when it does not prepare). At most
  // kStatementCacheSize statements stay prepared; the least recently used ones not in use go.
  static constexpr std::size_t kStatementCacheSize = 256;
  Statement prepare(const QString &sql, NSErrorPtr *error);
  Statement prepare(const std::string &sql, NSErrorPtr *error);
  // The statement cached under `key` (never SQL text itself), its text made by `makeSQL` only
  // when it has to be prepared: a fetch's shape is shorter to key by than its text.
  Statement prepare(const std::string &key, const std::function<std::string()> &makeSQL, NSErrorPtr *error);
  std::size_t cachedStatementCount() const { return m_statements.size(); }

  // The rows of recent plain fetches by reference, kept while the data stays as they were read
  // (a screen coming on may ask for the same rows several times). Under the coordinator's lock.
  struct RecalledRow {
    RowRef ref;
    std::int64_t version = 0;
  };
  // True with the rows when the same fetch was remembered and neither this connection nor another
  // has changed the file since.
  bool recallRows(const NSEntityDescription *entity, bool subentities, const SQLFragment &fragment, NSUInteger limit,
                  NSUInteger offset, std::vector<RecalledRow> *rows);
  // Straight after the fetch that read them; nothing while a transaction is open.
  void rememberRows(const NSEntityDescription *entity, bool subentities, const SQLFragment &fragment, NSUInteger limit,
                    NSUInteger offset, const std::vector<RowData> &rows);

  // After a save's commit: the rows it wrote stand in for reading them back until anything else
  // changes the file (a fetch then takes their values without decoding the columns); the rows
  // it deleted go. Only rows whose every value reads back as it is are kept.
  void keepSavedRows(const SavedChanges &saved);

  // Binds the values from parameter `first` on; a refused value is an error naming it.
  [[nodiscard]] bool bindAll(sqlite3_stmt *statement, const std::vector<QVariant> &values, NSErrorPtr *error,
                             int first = 1);
  // Binds one value at `index`; a refused value is an error naming it.
  [[nodiscard]] bool bind(sqlite3_stmt *statement, int index, const QVariant &value, NSErrorPtr *error);

private:
  struct Table;
  class Checkpointer;
  struct CachedStatement {
    sqlite3_stmt *handle = nullptr;
    int users = 0;
    std::uint64_t lastUse = 0;
  };
  SQLiteStore() = default;
  friend struct SQLBuilder;

  // A dictionary fetch's rows into `rows` as maps, or else into `valueRows` as values.
  bool selectFetchedProperties(const NSEntityDescription *entity, const NSFetchRequest &request,
                               std::vector<QVariantMap> *rows, std::vector<std::vector<QVariant>> *valueRows,
                               NSErrorPtr *error);

  bool exec(const QString &sql, NSErrorPtr *error);
  // Runs one statement of the cache to its end.
  bool step(const std::string &sql, NSErrorPtr *error);
  void evictStatements();
  NSErrorPtr sqlError(const QString &what) const;
  NSErrorPtr sqlError(const QString &what, int code, const QString &message) const;
  // What the model's layout needs: each table's columns, then the statements that add its indexes
  // and join tables (each harmless when what it makes exists).
  struct Layout {
    struct Table {
      QString name;
      QStringList columns;
      bool severalKinds = false; // rows of more than one entity (not part of the signature)
    };
    std::vector<Table> tables; // by name
    QStringList statements;
    // A digest of all of it, recorded in the store once the layout is complete.
    QByteArray signature() const;
  };
  static inline const QString kLayoutTable = QStringLiteral("Z_LAYOUT");
  Layout wantedLayout() const;
  bool createOrMigrate(bool migrate, NSErrorPtr *error);
  void buildLayout();
  bool readSchema(QHash<QString, QVariantMap> *entities, NSErrorPtr *error);
  bool writeSchema(NSErrorPtr *error);
  void registerFunctions();
  const Table &tableOf(const NSEntityDescription *entity) const;
  QString attributeColumn(const NSAttributeDescription *a) const;
  QString toOneColumn(const NSRelationshipDescription *r) const;
  QString toOneEntityColumn(const NSRelationshipDescription *r) const;
  QString joinTable(const NSRelationshipDescription *r) const;
  // An attribute's or a to-one's column, quoted for SQL text; made once a property.
  const QString &quotedColumn(const NSPropertyDescription *p) const;
  static std::string fetchShape(char kind, const NSEntityDescription *entity, bool subentities, bool bounded,
                                const SQLFragment &fragment);
  QString kindFilter(const NSEntityDescription *entity, bool subentities, const QString &alias,
                     bool besideCondition) const;
  QString selectColumns(const NSEntityDescription *root, const QString &alias) const;
  // A fetch's statement over t0 reading `columns`, and its parameters bound.
  std::string fetchSQL(const QString &columns, const NSEntityDescription *entity, bool subentities, bool bounded,
                       const SQLFragment &fragment) const;
  bool bindFetch(sqlite3_stmt *statement, const SQLFragment &fragment, NSUInteger limit, NSUInteger offset,
                 NSErrorPtr *error);
  // Where a row's values are read from, kept for the next row of the same entity.
  struct RowLayout {
    int entity = -1;
    const std::vector<const NSAttributeDescription *> *attributes = nullptr;
    const std::vector<int> *attributeColumns = nullptr;
    const std::vector<int> *toOneColumns = nullptr;
    int toOneBase = 0;
  };
  struct KeptRows;
  // `kept`: saved rows that may stand in for this one's attribute columns.
  void readRow(sqlite3_stmt *statement, int firstColumn, RowData *row, RowLayout *layout,
               const KeptRows *kept = nullptr) const;
  // The kept rows when nothing has changed the file since they were kept; read inside a statement
  // that has begun reading.
  const KeptRows *keptRowsNow() const;
  // The kept values of the row at its version when they read back as they are, or null.
  const Values *keptAttributes(const KeptRows &kept, const RowData &row) const;
  QVariant columnValue(sqlite3_stmt *statement, int column, NSAttributeType type) const;
  // The same for a column whose SQLite type `kind` is known and not NULL.
  QVariant columnValue(sqlite3_stmt *statement, int column, NSAttributeType type, int kind) const;

  sqlite3 *m_db = nullptr;
  struct RememberedFetch;
  std::vector<std::shared_ptr<RememberedFetch>> m_rememberedFetches; // the most recent first
  std::shared_ptr<KeptRows> m_keptRows;
  QString m_path;
  const NSManagedObjectModel *m_model = nullptr;
  QString m_uuid;
  QVariantMap m_metadata;
  std::vector<int> m_codes; // model index → Z_ENT
  // Z_ENT → model index: every row read looks its entity up, so the usual small codes index a
  // vector (-1: none); any other code a stored file holds is in the hash.
  static constexpr int kDirectEntityCodes = 4096;
  std::vector<int> m_indexForCode;
  QHash<int, int> m_indexForLargeCode;
  std::unordered_map<const NSEntityDescription *, std::unique_ptr<Table>> m_tables; // by root entity
  mutable std::unordered_map<const NSPropertyDescription *, QString> m_quotedColumns;
  std::unordered_map<std::string, CachedStatement> m_statements;
  struct TranslatedShape;
  static constexpr std::size_t kTranslationCacheSize = 256;
  std::unordered_map<std::string, TranslatedShape> m_translations; // by predicate and sort shape
  std::uint64_t m_statementClock = 0;
  // By model index of the entity, one row then a batch, prepared on first use.
  static constexpr std::size_t kInsertBatch = 16;
  std::vector<sqlite3_stmt *> m_insertStatements;
  // The rows this save inserted whose texts were all whole UTF-16 when they were encoded, in the
  // order written, so keeping them needs no second look at their texts.
  std::vector<const RowData *> m_wholeTextRows;
  // The UTF-8 of a batch's texts, one after another, kept between batches up to a size.
  static constexpr std::size_t kKeptInsertTexts = std::size_t(1) << 20;
  std::vector<char> m_insertTexts;
  std::unique_ptr<Checkpointer> m_checkpointer;     // file stores opened for writing
};

} // namespace coredata
