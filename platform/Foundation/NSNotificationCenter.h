#pragma once
// The process's notification centre. Posting calls every matching observer synchronously on the
// posting thread, in the order they were added; an observer given a queue has its block handed to
// that queue instead. Observers may add or remove observers (themselves included) while a post is
// running: a removed observer that has not been called yet is not called any more, nor is a block
// still waiting on its queue once its registration is removed or its centre is gone.

#include "NSNotification.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class NSNotificationCenter;
using NSNotificationCenterPtr = std::shared_ptr<NSNotificationCenter>;

using NSNotificationCallback = std::function<void(const NSNotification &)>;
// Runs a call on a queue (e.g. an operation queue's addOperationWithBlock).
using NSNotificationDelivery = std::function<void(std::function<void()>)>;

// What addObserverForName answers; pass it to removeObserver to end the registration.
class NSNotificationObserverHandle {};
using NSNotificationObserverToken = std::shared_ptr<NSNotificationObserverHandle>;

class NSNotificationCenter {
public:
  static NSNotificationCenterPtr defaultCenter();

  // `observer` identifies the registration for removal (usually `this`). An empty name matches
  // every name; a nil object matches every sender.
  void addObserver(const void *observer, NSNotificationCallback callback, const QString &name,
                   const NSNotificationObject &object = {});

  // The block runs on the posting thread when `queue` is null, else it is handed to the queue.
  NSNotificationObserverToken addObserverForName(const QString &name, const NSNotificationObject &object,
                                                 NSNotificationDelivery queue, NSNotificationCallback block);
  // Any queue type that offers addOperationWithBlock (the operation queues).
  template <class Queue>
  NSNotificationObserverToken addObserverForName(const QString &name, const NSNotificationObject &object,
                                                 const std::shared_ptr<Queue> &queue, NSNotificationCallback block) {
    NSNotificationDelivery delivery;
    if (queue) delivery = [queue](std::function<void()> call) { queue->addOperationWithBlock(std::move(call)); };
    return addObserverForName(name, object, std::move(delivery), std::move(block));
  }

  // Every registration of the observer.
  void removeObserver(const void *observer);
  void removeObserver(const NSNotificationObserverToken &token) { removeObserver(token.get()); }
  // The observer's registrations for that name (empty: any name) and that sender (nil: any).
  void removeObserver(const void *observer, const QString &name, const NSNotificationObject &object = {});

  void postNotification(const NSNotification &notification);
  void postNotificationName(const QString &name, const NSNotificationObject &object = {},
                            const QVariantMap &userInfo = {});

private:
  struct Registration;
  std::mutex m_mutex;
  std::vector<std::shared_ptr<Registration>> m_registrations;
};
