#pragma once
// A store catalogue for tests of its callers: items in memory from JSON catalogue documents (the
// offline file's form, KSCatalogueDocument), scripted failures and delays, and a record of every
// call and purchase. Answers come on the store thread, after the delay on the virtual clock.

#include "Store/KSStoreCatalogue.h"

#include <QStringList>

#include <map>
#include <vector>

namespace lumora::test {

class FakeStoreCatalogue final : public KSStoreCatalogue {
public:
  using Service = KSStoreCatalogue;

  // Adds the document's items; false, with `error` saying why, when it is no catalogue.
  [[nodiscard]] bool load(const QByteArray &json, QString *error = nullptr);
  void addItem(const QVariantMap &entry);
  // Calls of `operation` ("lookup", "personalize", "buy", "software-updates") fail with `error`
  // until it is set to nil.
  void setFailure(const QString &operation, const NSErrorPtr &error);
  // Seconds (virtual) before each answer; 0 answers at once.
  void setDelay(double seconds);

  struct Call {
    QString operation;
    QList<quint64> ids;    // lookup, personalize
    QString profile;       // lookup
    bool identified;       // lookup: as asked; the others are always identified
    QString buyParameters; // buy
  };
  std::vector<Call> calls() const;
  // The buy parameters of every buy, in order.
  QStringList purchases() const;
  // Calls neither answered nor cancelled yet.
  int pendingCalls() const;

  KSCatalogueCallPtr lookup(const QList<quint64> &ids, const QString &profile, bool identified,
                            Completion completion) override;
  KSCatalogueCallPtr personalize(const QList<quint64> &ids, Completion completion) override;
  KSCatalogueCallPtr buy(const QString &buyParameters, Completion completion) override;
  KSCatalogueCallPtr softwareUpdates(Completion completion) override;

private:
  KSCatalogueCallPtr answer(const Call &call, std::function<QVariant(const KSCatalogueDocument &, NSErrorPtr *)> work,
                            Completion completion);

  mutable std::mutex m_mutex;
  KSCatalogueDocument m_document;
  std::map<QString, NSErrorPtr> m_failures;
  double m_delay = 0;
  std::vector<Call> m_calls;
  std::vector<std::weak_ptr<KSCatalogueCall>> m_pending;
};

} // namespace lumora::test
