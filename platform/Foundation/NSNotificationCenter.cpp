#include "NSNotificationCenter.h"

#include <algorithm>
#include <atomic>

struct NSNotificationCenter::Registration {
  const void *observer = nullptr;
  QString name;
  NSNotificationObject object; // unowned
  NSNotificationCallback callback;
  NSNotificationDelivery delivery;
  NSNotificationObserverToken token; // keeps the block registration's identity alive
  std::atomic<bool> live{true};

  bool matches(const NSNotification &n) const {
    if (!name.isEmpty() && name != n.name()) return false;
    return object.isNil() || object == n.object();
  }
};

NSNotificationCenterPtr NSNotificationCenter::defaultCenter() {
  // Never destroyed: observers that outlive static teardown still remove themselves in their destructors.
  static const NSNotificationCenterPtr *const center = new NSNotificationCenterPtr(std::make_shared<NSNotificationCenter>());
  return *center;
}

void NSNotificationCenter::addObserver(const void *observer, NSNotificationCallback callback, const QString &name,
                                       const NSNotificationObject &object) {
  if (!observer || !callback) return;
  auto r = std::make_shared<Registration>();
  r->observer = observer;
  r->name = name;
  r->object = object.unowned();
  r->callback = std::move(callback);
  std::lock_guard lock(m_mutex);
  m_registrations.push_back(std::move(r));
}

NSNotificationObserverToken NSNotificationCenter::addObserverForName(const QString &name,
                                                                     const NSNotificationObject &object,
                                                                     NSNotificationDelivery queue,
                                                                     NSNotificationCallback block) {
  auto token = std::make_shared<NSNotificationObserverHandle>();
  if (!block) return token;
  auto r = std::make_shared<Registration>();
  r->observer = token.get();
  r->name = name;
  r->object = object.unowned();
  r->callback = std::move(block);
  r->delivery = std::move(queue);
  r->token = token;
  std::lock_guard lock(m_mutex);
  m_registrations.push_back(std::move(r));
  return token;
}

void NSNotificationCenter::removeObserver(const void *observer) {
  removeObserver(observer, QString(), NSNotificationObject());
}

void NSNotificationCenter::removeObserver(const void *observer, const QString &name,
                                          const NSNotificationObject &object) {
  if (!observer) return;
  std::vector<std::shared_ptr<Registration>> removed; // destroyed outside the lock
  std::lock_guard lock(m_mutex);
  auto keep = std::stable_partition(m_registrations.begin(), m_registrations.end(), [&](const auto &r) {
    const bool match =
        r->observer == observer && (name.isEmpty() || r->name == name) && (object.isNil() || r->object == object);
    return !match;
  });
  for (auto it = keep; it != m_registrations.end(); ++it) {
    (*it)->live = false;
    removed.push_back(std::move(*it));
  }
  m_registrations.erase(keep, m_registrations.end());
}

void NSNotificationCenter::postNotification(const NSNotification &notification) {
  std::vector<std::shared_ptr<Registration>> snapshot;
  {
    std::lock_guard lock(m_mutex);
    for (const auto &r : m_registrations) {
      if (r->matches(notification)) snapshot.push_back(r);
    }
  }
  for (const auto &r : snapshot) {
    if (!r->live) continue;
    if (r->delivery) {
      // The queue holds the block and the registration holds the queue: a weak registration keeps
      // that from becoming a cycle that outlives removal or the centre.
      auto copy = std::make_shared<NSNotification>(notification);
      r->delivery([weak = std::weak_ptr<Registration>(r), copy] {
        if (const auto live = weak.lock(); live && live->live) live->callback(*copy);
      });
    } else {
      r->callback(notification);
    }
  }
}

void NSNotificationCenter::postNotificationName(const QString &name, const NSNotificationObject &object,
                                                const QVariantMap &userInfo) {
  postNotification(NSNotification(name, object, userInfo));
}
