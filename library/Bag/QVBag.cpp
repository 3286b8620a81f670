#include "Bag/QVBag.h"

#include "Categories/NSData+QVDigest.h"
#include "Device/Reachability.h"
#include "Device/UIApplication+QVCompatibility.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSKeyValueCoding.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSURLConnection.h"
#include "Logging/QVLogger.h"
#include "UIKit/UIApplication.h"

#include <cmath>

namespace {

constexpr double kRequestTimeout = 30;

} // namespace

QVBagPtr QVBag::initWithBagURL(const NSURL &bagURL) { return initWithBagURL(bagURL, QVBagDefaultRefreshInterval); }

QVBagPtr QVBag::initWithBagURL(const NSURL &bagURL, double refreshInterval) {
  auto bag = std::make_shared<QVBag>(Token{}, bagURL, refreshInterval);
  bag->observeNotifications();
  bag->loadBagFromCache();
  bag->scheduleBagUpdates();
  return bag;
}

QVBag::QVBag(Token, const NSURL &bagURL, double refreshInterval)
    : m_bagURL(bagURL), m_refreshInterval(refreshInterval) {
  m_appVersion = NSBundle::mainBundle()->objectForInfoDictionaryKey(kCFBundleShortVersionStringKey).toString();
  const QByteArray label = QString::asprintf("com.zelvar.CorvaneMobile.QVBag.%p", static_cast<void *>(this)).toUtf8();
  m_dispatchQueue = dispatch_queue_create(label.constData(), DISPATCH_QUEUE_SERIAL);
}

QVBag::~QVBag() {
  if (m_timer) dispatch_source_cancel(m_timer);
  auto center = NSNotificationCenter::defaultCenter();
  if (m_foregroundObserver) center->removeObserver(m_foregroundObserver);
  if (m_reachabilityObserver) center->removeObserver(m_reachabilityObserver);
}

void QVBag::observeNotifications() {
  const auto update = [weak = weak_from_this()](const NSNotification &) {
    if (auto self = weak.lock()) self->dispatchUpdateBagIfNecessary();
  };
  auto center = NSNotificationCenter::defaultCenter();
  m_foregroundObserver =
      center->addObserverForName(UIApplicationWillEnterForegroundNotification, {}, NSNotificationDelivery{}, update);
  m_reachabilityObserver =
      center->addObserverForName(kNetworkReachabilityChangedNotification, {}, NSNotificationDelivery{}, update);
}

void QVBag::loadBagFromCache() {
  const QString path = cacheFilePath();
  if (!NSFileManager::defaultManager()->fileExistsAtPath(path)) return;
  NSErrorPtr error;
  const std::optional<QByteArray> data = NSData::dataWithContentsOfFile(path, &error);
  if (!data) {
    QVLog(QStringLiteral("Could not read bag cache [path: %@] %@"), path, error);
    return;
  }
  const auto attributes = NSFileManager::defaultManager()->attributesOfItemAtPath(path);
  const std::optional<QVariantMap> values = parseBagValuesFromData(*data);
  std::lock_guard lock(m_mutex);
  m_values = values;
  if (attributes) m_lastFetchDate = attributes->value(NSFileModificationDate).value<NSDate>();
}

void QVBag::scheduleBagUpdates() {
  m_timer = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, m_dispatchQueue);
  const auto period = static_cast<std::uint64_t>(refreshInterval() * double(NSEC_PER_SEC) / 10);
  dispatch_source_set_timer(m_timer, dispatch_time(DISPATCH_TIME_NOW, 0), period, 0);
  dispatch_source_set_event_handler(m_timer, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->updateBagIfNecessary();
  });
  dispatch_resume(m_timer);
}

QVariant QVBag::valueForKey(const QString &key) {
  dispatchUpdateBagIfNecessary();
  const auto current = values();
  return current ? current->value(key) : QVariant();
}

QVariant QVBag::valueForKeyPath(const QString &keyPath) {
  dispatchUpdateBagIfNecessary();
  const auto current = values();
  return current ? ::valueForKeyPath(*current, keyPath) : QVariant();
}

QVariant QVBag::valueForKey(const QString &key, const QVariant &defaultValue) {
  const QVariant value = valueForKey(key);
  return value.isValid() ? value : defaultValue;
}

QVariant QVBag::valueForKeyPath(const QString &keyPath, const QVariant &defaultValue) {
  const QVariant value = valueForKeyPath(keyPath);
  return value.isValid() ? value : defaultValue;
}

void QVBag::dispatchUpdateBagIfNecessary() {
  if (!bagNeedsUpdating()) return;
  dispatch_async(m_dispatchQueue, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->updateBagIfNecessary();
  });
}

bool QVBag::bagNeedsUpdating() const {
  std::lock_guard lock(m_mutex);
  if (!m_lastFetchDate) return true;
  return m_lastFetchDate->timeIntervalSinceNow() + m_refreshInterval < m_refreshInterval / 10;
}

void QVBag::updateBagIfNecessary() {
  if (!bagNeedsUpdating()) return;
  const ReachabilityPtr reachability = Reachability::reachabilityWithHostName(m_bagURL.host());
  if (!reachability || reachability->currentReachabilityStatus() == NotReachable) return;

  const NSURLRequest request(m_bagURL, NSURLRequestReloadIgnoringLocalCacheData, kRequestTimeout);
  NSURLResponsePtr response;
  NSErrorPtr error;
  const QByteArray data = NSURLConnection::sendSynchronousRequest(request, &response, &error);
  if (data.isEmpty() || error) {
    QVLog(QStringLiteral("Failed to fetch bag at URL %@ with error %@"), m_bagURL.absoluteString(), error);
    return;
  }
  {
    std::lock_guard lock(m_mutex);
    m_lastFetchDate = NSDate::date();
  }
  // The cached document is replaced only by one that reads as a property list, so that a broken
  // answer never costs the copy the next start loads.
  const QVariant plist =
      NSPropertyListSerialization::propertyListWithData(data, NSPropertyListImmutable, nullptr, &error);
  if (!plist.isValid()) {
    QVLog(QStringLiteral("Bag at URL %@ is no property list, cache kept: %@"), m_bagURL.absoluteString(), error);
    return;
  }
  const QString path = cacheFilePath();
  // A failed write is logged where it happens; the values in memory are current either way.
  (void)NSData::writeToFile(data, path, NSDataWritingAtomic);
  if (const auto parsed = valuesFromPropertyList(plist)) setValues(parsed);
}

std::optional<QVariantMap> QVBag::parseBagValuesFromData(const QByteArray &data) const {
  if (data.isNull()) return std::nullopt;
  return valuesFromPropertyList(NSPropertyListSerialization::propertyListWithData(data, NSPropertyListImmutable));
}

std::optional<QVariantMap> QVBag::valuesFromPropertyList(const QVariant &plist) const {
  if (plist.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap document = plist.toMap();
  const QVariant base = document.value(QStringLiteral("BASE"));
  if (base.typeId() != QMetaType::QVariantMap) return std::nullopt;
  QVariantMap values = base.toMap();
  const QVariant version = document.value(appVersion());
  if (version.typeId() == QMetaType::QVariantMap) {
    const QVariantMap overrides = version.toMap();
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
      values.insert(it.key(), it.value());
  }
  return values;
}

QString QVBag::cacheFilePath() const {
  std::lock_guard lock(m_mutex);
  if (!m_cacheFilePath.isNull()) return m_cacheFilePath;
  const QString folder =
      QV::applicationCacheDirectory() + QStringLiteral("/QVBag/") + QV::md5(m_bagURL.absoluteString().toUtf8());
  NSErrorPtr error;
  if (!NSFileManager::defaultManager()->createDirectoryAtPath(folder, true, {}, &error)) {
    // The bag goes on with its values in memory; reading and writing the file then fail.
    QVLog(QStringLiteral("Could not create cache [path: %@] %@"), folder,
          error ? error->localizedDescription() : QString());
  }
  m_cacheFilePath = folder + QStringLiteral("/bag.plist");
  return m_cacheFilePath;
}

std::optional<NSDate> QVBag::lastFetchDate() const {
  std::lock_guard lock(m_mutex);
  return m_lastFetchDate;
}

std::optional<QVariantMap> QVBag::values() const {
  std::lock_guard lock(m_mutex);
  return m_values;
}

void QVBag::setValues(const std::optional<QVariantMap> &values) {
  std::lock_guard lock(m_mutex);
  m_values = values;
}

QString QVBag::appVersion() const {
  std::lock_guard lock(m_mutex);
  return m_appVersion;
}

void QVBag::setAppVersion(const QString &version) {
  std::lock_guard lock(m_mutex);
  m_appVersion = version;
}

double QVBag::refreshInterval() const {
  std::lock_guard lock(m_mutex);
  return m_refreshInterval;
}

void QVBag::setRefreshInterval(double seconds) {
  std::lock_guard lock(m_mutex);
  m_refreshInterval = seconds;
}
