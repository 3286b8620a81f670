#pragma once
// Key-value observation as the player classes offer it: observers of one key path, told after each
// change on the thread that made it, optionally at once with the present value and with the old
// value in the change. Observers may remove themselves or others while they are called.

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

enum NSKeyValueObservingOptions : unsigned {
  NSKeyValueObservingOptionNew = 1,
  NSKeyValueObservingOptionOld = 2,
  NSKeyValueObservingOptionInitial = 4,
};

struct NSKeyValueChange {
  // The value before the change (an object as NSObjectVariant); invalid for the initial call, for
  // a nil old value, and without NSKeyValueObservingOptionOld.
  QVariant oldValue;
  bool initial = false;
};

class AVKeyValueObservable {
public:
  using Token = std::uint64_t;
  using Observer = std::function<void(const QString &keyPath, const NSKeyValueChange &change)>;

  virtual ~AVKeyValueObservable() = default;

  Token addObserverForKeyPath(const QString &keyPath, unsigned options, Observer observer);
  void removeObserver(Token token);

protected:
  void didChangeValueForKey(const QString &key, const QVariant &oldValue = {});

private:
  struct Entry {
    Token token;
    QString keyPath;
    unsigned options;
    std::shared_ptr<Observer> observer;
  };
  std::vector<Entry> m_observers;
  Token m_next = 1;
};
