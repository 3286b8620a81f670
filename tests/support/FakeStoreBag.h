#pragma once
// The store's URL bag for tests of its callers: a dictionary of values, with a delay (on the one
// clock), an error or a new value per key; records the keys asked for.

#include "Store/KSURLBag.h"

#include <QMap>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

namespace lumora::test {

class FakeStoreBag : public KSURLBag {
public:
  using Service = KSURLBag;

  void loadValueForKey(const QString &key, Completion completion) override;

  void setValues(const QVariantMap &values);
  void setValue(const QString &key, const QVariant &value); // an invalid value removes the key
  void setError(const QString &key, NSErrorPtr error);      // null: answers again
  void setDelay(const QString &key, double seconds);
  QStringList requestedKeys() const;
  // Loads whose completion has run.
  int answeredCount() const { return m_answered; }

private:
  mutable std::mutex m_mutex;
  QVariantMap m_values;
  QMap<QString, NSErrorPtr> m_errors;
  QMap<QString, double> m_delays;
  QStringList m_requested;
  std::shared_ptr<std::atomic<int>> m_answeredShared = std::make_shared<std::atomic<int>>(0);
  std::atomic<int> &m_answered = *m_answeredShared;
};

} // namespace lumora::test
