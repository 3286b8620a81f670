#include "FakeStoreCatalogue.h"

#include "Foundation/dispatch.h"
#include "Store/KSStoreThread.h"

namespace lumora::test {

namespace {
// A call that counts as pending until it is answered or cancelled.
class FakeCall final : public KSCatalogueCall {
public:
  std::atomic<bool> answered{false};
};
} // namespace

bool FakeStoreCatalogue::load(const QByteArray &json, QString *error) {
  NSErrorPtr problem;
  const auto document = KSCatalogueDocument::fromJSON(json, &problem);
  if (!document) {
    if (error) *error = problem->localizedDescription();
    return false;
  }
  std::lock_guard hold(m_mutex);
  for (const QVariant &entry : document->entries())
    m_document.addItem(entry.toMap());
  return true;
}

void FakeStoreCatalogue::addItem(const QVariantMap &entry) {
  std::lock_guard hold(m_mutex);
  m_document.addItem(entry);
}

void FakeStoreCatalogue::setFailure(const QString &operation, const NSErrorPtr &error) {
  std::lock_guard hold(m_mutex);
  m_failures[operation] = error;
}

void FakeStoreCatalogue::setDelay(double seconds) {
  std::lock_guard hold(m_mutex);
  m_delay = seconds;
}

std::vector<FakeStoreCatalogue::Call> FakeStoreCatalogue::calls() const {
  std::lock_guard hold(m_mutex);
  return m_calls;
}

QStringList FakeStoreCatalogue::purchases() const {
  QStringList out;
  for (const auto &call : calls())
    if (call.operation == QLatin1String("buy")) out << call.buyParameters;
  return out;
}

int FakeStoreCatalogue::pendingCalls() const {
  std::lock_guard hold(m_mutex);
  int count = 0;
  for (const auto &weak : m_pending)
    if (const auto call = std::static_pointer_cast<FakeCall>(weak.lock());
        call && !call->answered && !call->isCancelled())
      ++count;
  return count;
}

KSCatalogueCallPtr FakeStoreCatalogue::answer(const Call &record,
                                              std::function<QVariant(const KSCatalogueDocument &, NSErrorPtr *)> work,
                                              Completion completion) {
  auto call = std::make_shared<FakeCall>();
  QVariant result;
  NSErrorPtr error;
  double delay = 0;
  {
    std::lock_guard hold(m_mutex);
    m_calls.push_back(record);
    m_pending.push_back(call);
    const auto failure = m_failures.find(record.operation);
    if (failure != m_failures.end() && failure->second)
      error = failure->second;
    else
      result = work(m_document, &error);
    delay = m_delay;
  }
  auto deliver = [call, completion, result, error] {
    platform::performOnStoreThread([call, completion, result, error] {
      if (call->isCancelled()) return;
      call->answered = true;
      completion(result, error);
    });
  };
  if (delay > 0)
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(delay * 1e9)), dispatch_get_global_queue(0, 0),
                   deliver);
  else
    deliver();
  return call;
}

KSCatalogueCallPtr FakeStoreCatalogue::lookup(const QList<quint64> &ids, const QString &profile, bool identified,
                                              Completion completion) {
  return answer(
      {QStringLiteral("lookup"), ids, profile, identified, {}},
      [ids](const KSCatalogueDocument &d, NSErrorPtr *) { return QVariant(d.lookup(ids)); }, std::move(completion));
}

KSCatalogueCallPtr FakeStoreCatalogue::personalize(const QList<quint64> &ids, Completion completion) {
  return answer(
      {QStringLiteral("personalize"), ids, {}, true, {}},
      [ids](const KSCatalogueDocument &d, NSErrorPtr *) { return QVariant(d.personalize(ids)); },
      std::move(completion));
}

KSCatalogueCallPtr FakeStoreCatalogue::buy(const QString &buyParameters, Completion completion) {
  return answer(
      {QStringLiteral("buy"), {}, {}, true, buyParameters},
      [buyParameters](const KSCatalogueDocument &d, NSErrorPtr *e) { return d.buy(buyParameters, e); },
      std::move(completion));
}

KSCatalogueCallPtr FakeStoreCatalogue::softwareUpdates(Completion completion) {
  return answer(
      {QStringLiteral("software-updates"), {}, {}, true, {}},
      [](const KSCatalogueDocument &d, NSErrorPtr *) { return QVariant(d.softwareUpdates()); }, std::move(completion));
}

} // namespace lumora::test
