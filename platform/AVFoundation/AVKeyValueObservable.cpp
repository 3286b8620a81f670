#include "AVKeyValueObservable.h"

#include <algorithm>

AVKeyValueObservable::Token AVKeyValueObservable::addObserverForKeyPath(const QString &keyPath, unsigned options,
                                                                        Observer observer) {
  const Token token = m_next++;
  auto shared = std::make_shared<Observer>(std::move(observer));
  m_observers.push_back({token, keyPath, options, shared});
  if (options & NSKeyValueObservingOptionInitial) {
    NSKeyValueChange change;
    change.initial = true;
    (*shared)(keyPath, change);
  }
  return token;
}

void AVKeyValueObservable::removeObserver(Token token) {
  std::erase_if(m_observers, [token](const Entry &e) { return e.token == token; });
}

void AVKeyValueObservable::didChangeValueForKey(const QString &key, const QVariant &oldValue) {
  const auto snapshot = m_observers;
  for (const auto &entry : snapshot) {
    if (entry.keyPath != key) continue;
    // Removed by an earlier observer of this round.
    if (std::none_of(m_observers.begin(), m_observers.end(), [&](const Entry &e) { return e.token == entry.token; }))
      continue;
    NSKeyValueChange change;
    if (entry.options & NSKeyValueObservingOptionOld) change.oldValue = oldValue;
    (*entry.observer)(key, change);
  }
}
