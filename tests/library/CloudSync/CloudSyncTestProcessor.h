#pragma once
// A processor for the sync client's tests: values it holds per key (uncompressed), the versions it
// reports, every merge and end it was told of, and whether it asks for the user's opt-in.

#include "CloudSync/QVCloudSyncTransaction.h"

#include <QMap>

#include <mutex>
#include <optional>
#include <vector>

class CloudSyncTestProcessor : public QVCloudSyncTransactionProcessing {
public:
  struct Merge {
    QString key;
    std::optional<QByteArray> data;
    QString version;
    bool mismatch;
  };
  // Kept without owning the transaction (which owns this processor): a plain copy of the error.
  struct End {
    std::weak_ptr<QVCloudSyncTransaction> transaction;
    bool success;
    NSErrorPtr error;
  };

  explicit CloudSyncTestProcessor(std::optional<bool> optIn = false) : m_optIn(optIn) {}

  QString versionForGetTransaction(const QVCloudSyncTransactionPtr &, const QString &key) override {
    std::lock_guard lock(mutex);
    return versions.value(key);
  }
  std::optional<QByteArray> dataForSetTransaction(const QVCloudSyncTransactionPtr &, const QString &key,
                                                  QString *version) override {
    std::lock_guard lock(mutex);
    *version = versions.value(key);
    if (!data.contains(key)) return std::nullopt;
    return data.value(key);
  }
  // Keeps the server's version; with `changesOnMismatch`, a mismatch merge reports a change once
  // per key (the next SET then carries the server's version).
  void mergeData(const QVCloudSyncTransactionPtr &, const std::optional<QByteArray> &value, const QString &key,
                 const QString &version, bool mismatch, FinishedBlock finished) override {
    bool changed = false;
    {
      std::lock_guard lock(mutex);
      merges.push_back({key, value, version, mismatch});
      versions.insert(key, version);
      if (mismatch && changesOnMismatch && !resent.contains(key)) {
        resent.insert(key, true);
        changed = true;
      }
    }
    finished(changed);
  }
  void transactionDidFinish(const QVCloudSyncTransactionPtr &t, bool success, const NSErrorPtr &error) override {
    std::lock_guard lock(mutex);
    ends.push_back({t, success, error ? NSError::errorWithDomain(error->domain(), error->code(), error->userInfo())
                                      : nullptr});
  }
  std::optional<bool> requiresUserOptInForTransaction(const QVCloudSyncTransactionPtr &) override { return m_optIn; }

  std::vector<End> endsCopy() const {
    std::lock_guard lock(mutex);
    return ends;
  }
  std::vector<Merge> mergesCopy() const {
    std::lock_guard lock(mutex);
    return merges;
  }
  size_t endCount() const {
    std::lock_guard lock(mutex);
    return ends.size();
  }

  mutable std::mutex mutex;
  QMap<QString, QByteArray> data;
  QMap<QString, QString> versions;
  QMap<QString, bool> resent;
  bool changesOnMismatch = false;
  std::vector<Merge> merges;
  std::vector<End> ends;

private:
  std::optional<bool> m_optIn;
};

// A second class, so that kinds of transaction differ by processor.
class CloudSyncOtherTestProcessor : public CloudSyncTestProcessor {
public:
  using CloudSyncTestProcessor::CloudSyncTestProcessor;
};
