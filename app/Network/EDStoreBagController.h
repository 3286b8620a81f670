#pragma once
// The one source of the server's URLs, templates and patterns: a cache of the store URL bag's
// keys, 29 of them seeded with built-in defaults kept in the user defaults, all refreshed from the
// bag at every activation. Each value that changes is announced once. Safe from any thread.

#include "Foundation/NSURL.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>

class KSURLBag;

inline const QString kEDStoreBagURLDidChangeNotification = QStringLiteral("kEDStoreBagURLDidChangeNotification");
inline const QString kEDBagCourseFeedURLTemplateKey = QStringLiteral("ostrane-course-feed-url-template");

class EDStoreBagController : public std::enable_shared_from_this<EDStoreBagController> {
public:
  // Takes the bag of type 0 and seeds the cache from the user defaults and the built-in defaults.
  EDStoreBagController();
  virtual ~EDStoreBagController() = default;
  // The one controller, never nil; tests put a double in its place.
  static std::shared_ptr<EDStoreBagController> sharedInstance();
  static void setSharedInstance(std::shared_ptr<EDStoreBagController> controller);

  // Every key, in the order a refresh asks for them.
  static const QStringList &bagKeys();
  // The keys with a built-in default and their defaults.
  static const QVariantMap &builtInDefaults();

  // The value cached for the key; nil when the bag has none.
  virtual QVariant cachedValueForKey(const QString &key) const;
  // The URL of a cached string value; nil for any other kind or a string that is no URL.
  NSURL cachedURLForKey(const QString &key) const;

  void loadAllValuesToCache();
  void loadValueToCacheForKey(const QString &key);

  const std::shared_ptr<KSURLBag> &urlBag() const { return m_urlBag; }

private:
  void applyValue(const QString &key, const QVariant &value);

  std::shared_ptr<KSURLBag> m_urlBag;
  mutable std::mutex m_mutex;
  QVariantMap m_cachedValues;
};
