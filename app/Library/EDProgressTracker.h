#pragma once
// Progress of background work by domain and subject ("course" and a course ID), written from any
// thread and changed on the main thread only, where observers of "subjects.<domain>_<subject>"
// are told. An absent key means the work is complete.

#include "Foundation/NSObjCRuntime.h"
#include "Runtime/QVFactoryToken.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

class EDProgressTracker;
using EDProgressTrackerPtr = std::shared_ptr<EDProgressTracker>;

class EDProgressTracker : public std::enable_shared_from_this<EDProgressTracker> {
  using Token = QVFactoryToken<EDProgressTracker>;

public:
  using Observer = std::function<void(const QString &keyPath)>;

  explicit EDProgressTracker(Token) {}
  static EDProgressTrackerPtr defaultProgressTracker();
  // A tracker of its own (tests); the application uses the default one.
  static EDProgressTrackerPtr make() { return std::make_shared<EDProgressTracker>(Token{}); }

  // Records a value; nothing happens for a nil domain or subject. Off the main thread the value is
  // handed to the main thread without waiting.
  void setDomain(const QString &domain, const QString &subject, float progress);
  // The recorded value within 0.0 and 1.0; 1.0 when nothing is recorded.
  float progressForDomain(const QString &domain, const QString &subject) const;
  // Key ("%@_%@") → float progress.
  QVariantMap subjects() const;

  // Told on the main thread of each store and removal of the key path's key.
  NSUInteger addObserverForKeyPath(const QString &keyPath, Observer observer);
  void removeObserver(NSUInteger token);

  static QString keyForDomain(const QString &domain, const QString &subject);

private:
  void _setKey(const QString &key, float value);
  void _updateMainThreadForKey(const QString &key);

  mutable std::mutex m_lock;
  QHash<QString, float> m_subjects;
  struct Registration {
    QString keyPath;
    std::shared_ptr<Observer> observer;
  };
  std::map<NSUInteger, Registration> m_observers;
  NSUInteger m_nextToken = 1;
};
