#pragma once
// The store's catalogue as the store requests reach it: a small protocol of four calls whose
// answers are plain documents (the same in every backend):
//   lookup(ids, profile, identified) -> {"<id>": {item record}, …}; unknown ids left out
//   personalize(ids)                 -> {"<id>": {"purchased": bool}, …}
//   buy(buy parameters)              -> {download descriptor: the item record and its "url"}
//   softwareUpdates()                -> [{"id": "<id>", "version": "<newer version>"}, …]
// Item records are the catalogue's own JSON (see KSItem.h). The substitute talks to the store host
// (KSStoreSettings::catalogueURL) over the store transport, or, when KSStoreSettings::catalogueFile
// names one, answers from that JSON file. Lookups that must not authenticate send no identity.
//
// Every call answers once, on the store thread, unless its handle is cancelled first; after
// cancel() nothing is called.

#include "Foundation/NSError.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

inline const QString KSCatalogueErrorDomain = QStringLiteral("KSCatalogueErrorDomain");
enum KSCatalogueError : NSInteger {
  KSCatalogueErrorBadAnswer = 1, // the answer is not the document the call expects
  KSCatalogueErrorNotAuthorized, // the store wants an identity that was not sent or not accepted
  KSCatalogueErrorUnknownItem,   // buy: the store knows no such item
  KSCatalogueErrorUnusableFile,  // the offline catalogue file cannot be read
};

// One running call; cancel() from any thread stops its answer.
class KSCatalogueCall {
public:
  virtual ~KSCatalogueCall() = default;
  virtual void cancel() { m_cancelled = true; }
  bool isCancelled() const { return m_cancelled; }

private:
  std::atomic<bool> m_cancelled{false};
};
using KSCatalogueCallPtr = std::shared_ptr<KSCatalogueCall>;

// The run of a store request made of catalogue calls, one at a time: started once, cancelled at
// most once, its running call cancelled with it. Thread-safe.
class KSCatalogueRun {
public:
  // False when it started before.
  bool begin();
  // Keeps the running call; cancels it at once when the run was cancelled meanwhile.
  void setCall(KSCatalogueCallPtr call);
  void cancel();
  // Whether an answer that arrives now may be reported (not cancelled); forgets the call.
  bool answered();
  bool isCancelled() const;

private:
  mutable std::mutex m_mutex;
  KSCatalogueCallPtr m_call;
  bool m_started = false;
  bool m_cancelled = false;
};

class KSStoreCatalogue {
public:
  // `answer` is a QVariantMap or QVariantList as described above; invalid with an error.
  using Completion = std::function<void(const QVariant &answer, const NSErrorPtr &error)>;

  virtual ~KSStoreCatalogue() = default;
  static std::shared_ptr<KSStoreCatalogue> makeSubstitute();

  // `profile` is one of the KSLookupKeyProfile* values; `identified` NO sends no store identity.
  virtual KSCatalogueCallPtr lookup(const QList<quint64> &ids, const QString &profile, bool identified,
                                    Completion completion) = 0;
  virtual KSCatalogueCallPtr personalize(const QList<quint64> &ids, Completion completion) = 0;
  virtual KSCatalogueCallPtr buy(const QString &buyParameters, Completion completion) = 0;
  virtual KSCatalogueCallPtr softwareUpdates(Completion completion) = 0;
};
using KSStoreCataloguePtr = std::shared_ptr<KSStoreCatalogue>;

// The catalogue of a JSON document, in memory: the offline substitute, and the model of the tests'
// fake. The document:
//   {"items": [{item record, "id": "101", … , "purchased": true, "updateVersion": "1.1",
//               "downloadURL": "https://…"}, …]}
// "purchased", "updateVersion" and "downloadURL" are the catalogue's own and are not part of the
// record a lookup answers.
class KSCatalogueDocument {
public:
  // None, with `error` set, when the document is not such a catalogue.
  [[nodiscard]] static std::optional<KSCatalogueDocument> fromJSON(const QByteArray &json, NSErrorPtr *error);
  [[nodiscard]] static std::optional<KSCatalogueDocument> fromFile(const QString &path, NSErrorPtr *error);

  // Replaces the item of the entry's "id".
  void addItem(const QVariantMap &entry);
  // The entries as given (the "id" as decimal text), in identifier order.
  QVariantList entries() const;
  QVariantMap lookup(const QList<quint64> &ids) const;
  QVariantMap personalize(const QList<quint64> &ids) const;
  // Invalid with `error` set for unknown items.
  QVariant buy(const QString &buyParameters, NSErrorPtr *error) const;
  QVariantList softwareUpdates() const;

private:
  QMap<quint64, QVariantMap> m_entries;
};

// The offline substitute: answers from a KSCatalogueDocument on the store thread.
class KSFileStoreCatalogue final : public KSStoreCatalogue {
public:
  explicit KSFileStoreCatalogue(const QString &path);

  KSCatalogueCallPtr lookup(const QList<quint64> &ids, const QString &profile, bool identified,
                            Completion completion) override;
  KSCatalogueCallPtr personalize(const QList<quint64> &ids, Completion completion) override;
  KSCatalogueCallPtr buy(const QString &buyParameters, Completion completion) override;
  KSCatalogueCallPtr softwareUpdates(Completion completion) override;

private:
  KSCatalogueCallPtr answer(std::function<QVariant(const KSCatalogueDocument &, NSErrorPtr *)> work,
                            Completion completion);

  const QString m_path;
  std::mutex m_mutex;
  std::optional<KSCatalogueDocument> m_document; // read on first use
  NSErrorPtr m_readError;
};

// The network substitute: the store host's /lookup, /personalize, /buy and /software-updates.
class KSNetworkStoreCatalogue final : public KSStoreCatalogue {
public:
  KSCatalogueCallPtr lookup(const QList<quint64> &ids, const QString &profile, bool identified,
                            Completion completion) override;
  KSCatalogueCallPtr personalize(const QList<quint64> &ids, Completion completion) override;
  KSCatalogueCallPtr buy(const QString &buyParameters, Completion completion) override;
  KSCatalogueCallPtr softwareUpdates(Completion completion) override;
};

namespace platform {
// The ids as the catalogue's "id" list: decimal, comma-separated.
QString catalogueIdentifierList(const QList<quint64> &ids);
} // namespace platform
