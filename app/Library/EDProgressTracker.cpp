#include "Library/EDProgressTracker.h"

#include "Foundation/NSThread.h"
#include "Foundation/dispatch.h"

#include <vector>

EDProgressTrackerPtr EDProgressTracker::defaultProgressTracker() {
  static const EDProgressTrackerPtr tracker = make();
  return tracker;
}

QString EDProgressTracker::keyForDomain(const QString &domain, const QString &subject) {
  return domain + QLatin1Char('_') + subject;
}

void EDProgressTracker::setDomain(const QString &domain, const QString &subject, float progress) {
  if (domain.isNull() || subject.isNull()) return;
  const QString key = keyForDomain(domain, subject);
  if (NSThread::isMainThread()) {
    _setKey(key, progress);
    return;
  }
  std::weak_ptr<EDProgressTracker> weak = weak_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak, key, progress] {
    if (auto self = weak.lock()) self->_setKey(key, progress);
  });
}

void EDProgressTracker::_setKey(const QString &key, float value) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // A finished piece of work leaves no key behind.
    if (value == 1.0f)
      m_subjects.remove(key);
    else
      m_subjects.insert(key, value);
  }
  _updateMainThreadForKey(key);
}

void EDProgressTracker::_updateMainThreadForKey(const QString &key) {
  const QString keyPath = QStringLiteral("subjects.") + key;
  std::vector<std::shared_ptr<Observer>> told;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto &[token, registration] : m_observers)
      if (registration.keyPath == keyPath) told.push_back(registration.observer);
  }
  for (auto &observer : told)
    (*observer)(keyPath);
}

float EDProgressTracker::progressForDomain(const QString &domain, const QString &subject) const {
  std::lock_guard<std::mutex> hold(m_lock);
  auto it = m_subjects.constFind(keyForDomain(domain, subject));
  if (it == m_subjects.constEnd()) return 1.0f;
  if (*it < 0.0f) return 0.0f;
  return std::min(*it, 1.0f);
}

QVariantMap EDProgressTracker::subjects() const {
  std::lock_guard<std::mutex> hold(m_lock);
  QVariantMap map;
  for (auto it = m_subjects.constBegin(); it != m_subjects.constEnd(); ++it)
    map.insert(it.key(), it.value());
  return map;
}

NSUInteger EDProgressTracker::addObserverForKeyPath(const QString &keyPath, Observer observer) {
  std::lock_guard<std::mutex> hold(m_lock);
  const NSUInteger token = m_nextToken++;
  m_observers.emplace(token, Registration{keyPath, std::make_shared<Observer>(std::move(observer))});
  return token;
}

void EDProgressTracker::removeObserver(NSUInteger token) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_observers.erase(token);
}
