#pragma once
// A server-supplied configuration dictionary kept fresh on the device: the last copy comes from a
// cache file at once, a new copy is fetched in the background when the copy is old, and keys and
// key paths are looked up without waiting. The document is a property list whose "BASE"
// dictionary may be overridden per application version.

#include "Foundation/NSDate.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSURL.h"
#include "Foundation/dispatch.h"
#include "Runtime/QVFactoryToken.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

class QVBag;
using QVBagPtr = std::shared_ptr<QVBag>;

inline constexpr double QVBagDefaultRefreshInterval = 21600;

class QVBag : public std::enable_shared_from_this<QVBag> {
  using Token = QVFactoryToken<QVBag>;

public:
  // Loads the cached copy, then refreshes at once (when due) and every tenth of the interval, on
  // returns to the foreground and on reachability changes. The refreshes stop with the bag.
  static QVBagPtr initWithBagURL(const NSURL &bagURL);
  static QVBagPtr initWithBagURL(const NSURL &bagURL, double refreshInterval);

  QVBag(Token, const NSURL &bagURL, double refreshInterval);
  ~QVBag();
  QVBag(const QVBag &) = delete;
  QVBag &operator=(const QVBag &) = delete;

  // Start a refresh when one is due, and answer the current value (invalid when absent) at once.
  QVariant valueForKey(const QString &key);
  QVariant valueForKeyPath(const QString &keyPath);
  QVariant valueForKey(const QString &key, const QVariant &defaultValue);
  QVariant valueForKeyPath(const QString &keyPath, const QVariant &defaultValue);

  // Enqueues updateBagIfNecessary on the bag's queue when the copy is old.
  void dispatchUpdateBagIfNecessary();
  // No fetch yet, or the copy is older than nine tenths of the refresh interval.
  bool bagNeedsUpdating() const;
  // On the bag's queue: fetches when due and the host is reachable.
  void updateBagIfNecessary();
  // The effective values of a bag document: "BASE" with the application version's entries laid
  // over it; none without "BASE" or when the bytes are no property list.
  std::optional<QVariantMap> parseBagValuesFromData(const QByteArray &data) const;

  // <Caches>/QVBag/<MD5 of the URL>/bag.plist; the folders are made on first use.
  QString cacheFilePath() const;
  std::optional<NSDate> lastFetchDate() const;
  const NSURL &bagURL() const { return m_bagURL; }
  std::optional<QVariantMap> values() const;
  void setValues(const std::optional<QVariantMap> &values);
  QString appVersion() const;
  void setAppVersion(const QString &version);
  double refreshInterval() const;
  void setRefreshInterval(double seconds);
  const dispatch_queue_t &dispatchQueue() const { return m_dispatchQueue; }

private:
  void loadBagFromCache();
  void scheduleBagUpdates();
  void observeNotifications();
  std::optional<QVariantMap> valuesFromPropertyList(const QVariant &plist) const;

  const NSURL m_bagURL;
  dispatch_queue_t m_dispatchQueue;
  dispatch_source_t m_timer;
  NSNotificationObserverToken m_foregroundObserver, m_reachabilityObserver;

  mutable std::mutex m_mutex; // every field below
  mutable QString m_cacheFilePath;
  std::optional<NSDate> m_lastFetchDate;
  std::optional<QVariantMap> m_values;
  QString m_appVersion;
  double m_refreshInterval;
};
