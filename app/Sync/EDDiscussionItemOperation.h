#pragma once
// What the discussion, reply and follow updates share: one request sent and waited for on the
// operation's thread, then the store changed only when the server took the change.

#include "Network/EDDiscussionRequestBase.h"
#include "Sync/EDFetchRows.h"
#include "Sync/EDSyncOperation.h"

class EDDiscussionItemOperation : public EDSyncOperation {
public:
  void main() override;

  // Set by the request's report: whether the server took the change.
  bool requestSuccessful() const;

protected:
  // The request, its delegate set; nil when none can be made.
  virtual std::shared_ptr<EDDiscussionRequestBase> createRequest() = 0;
  virtual void updateDatabase() = 0;
  virtual const char *waitName() const = 0;
  // From a request's report, on the main thread.
  void requestDidFinish(const std::shared_ptr<EDDiscussionRequestBase> &request, const NSErrorPtr &error);
  // The row of the entity whose `key` is `id`, in the private context.
  template <class Row> std::shared_ptr<Row> rowWithID(const char *key, const QString &id) {
    auto rows = ED::fetchRows<Row>(
        moc(), Row::entityName,
        NSPredicate::predicateWithFormat(QString::fromLatin1(key) + QStringLiteral(" == %@"), id), 1);
    return rows.empty() ? nullptr : rows.front();
  }
  // Redaction first, then visibility, on a row the server changed.
  template <class Row>
  static void applyUpdate(const std::shared_ptr<Row> &row, const std::optional<bool> &isRedacted,
                          const std::optional<bool> &isVisible) {
    if (!row) return;
    if (isRedacted.value_or(false)) row->clearToRedactedState();
    if (isVisible && row->hidden() != !*isVisible) row->setHidden(!*isVisible);
  }
  // Runs `change` in a fresh private context and saves what it changed.
  void changeStore(const std::function<void()> &change);

private:
  mutable std::mutex m_mutex;
  std::shared_ptr<EDDiscussionRequestBase> m_request;
  bool m_successful = false;
};
