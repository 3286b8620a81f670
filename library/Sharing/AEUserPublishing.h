#pragma once
// The store's word on a shared book: its tell-a-friend mail block, store link and short store
// link, looked up in the store's catalogue (at most 2 s a lookup) and downloaded (at most
// timeoutInterval()), cached in memory for the process; without a store answer the caller's data
// source speaks, or a block is made from the bundle's "AEAssetInfo" template. Every call blocks
// its caller; none may run on the "downloadStoreURL" queue, which hands lookup answers over.

#include "Foundation/NSCache.h"
#include "Foundation/NSURL.h"
#include "Foundation/dispatch.h"

#include <QString>

#include <memory>

class AEUserPublishing;

// What a caller knows of a store item; every answer has a default.
class AEUserPublishingDataSource {
public:
  virtual ~AEUserPublishingDataSource() = default;
  virtual QString userPublishingAssetAuthor(AEUserPublishing &, const QString &storeID) { return (void)storeID, QString(); }
  virtual QString userPublishingAssetTitle(AEUserPublishing &, const QString &storeID) { return (void)storeID, QString(); }
  virtual QString userPublishingAssetCategory(AEUserPublishing &, const QString &storeID) {
    return (void)storeID, QString();
  }
  virtual NSURL userPublishingStoreURL(AEUserPublishing &, const QString &storeID) { return (void)storeID, NSURL(); }
  virtual NSURL userPublishingStoreShortURL(AEUserPublishing &, const QString &storeID) {
    return (void)storeID, NSURL();
  }
  // Whether the store may be asked / the block may be made here.
  virtual bool userPublishingIsDownloadEnabled(AEUserPublishing &, const QString &storeID) { return (void)storeID, true; }
  virtual bool userPublishingIsLocalGenerationEnabled(AEUserPublishing &, const QString &storeID) {
    return (void)storeID, true;
  }
};

class AEUserPublishing {
public:
  using Cache = NSCache<QString, QString>;

  AEUserPublishing();
  ~AEUserPublishing();
  AEUserPublishing(const AEUserPublishing &) = delete;
  AEUserPublishing &operator=(const AEUserPublishing &) = delete;

  static AEUserPublishing &sharedInstance();

  // The mail's book block (sanitised store HTML, else the generated block); null when neither.
  QString bookInfoHTMLForStoreID(const QString &storeID, AEUserPublishingDataSource *dataSource);
  NSURL storeURLForStoreID(const QString &storeID, AEUserPublishingDataSource *dataSource);
  NSURL storeShortURLForStoreID(const QString &storeID, AEUserPublishingDataSource *dataSource);

  double timeoutInterval() const { return m_timeoutInterval; }
  void setTimeoutInterval(double seconds) { m_timeoutInterval = seconds; }
  const std::shared_ptr<Cache> &cache() const { return m_cache; }
  void setCache(std::shared_ptr<Cache> cache) { m_cache = std::move(cache); }
  // The host of the store's user-publishing service, for the built-in mail-body address.
  QString userPublishingHost() const { return m_userPublishingHost; }
  void setUserPublishingHost(const QString &host) { m_userPublishingHost = host; }

  // A decimal text of a non-zero 64-bit number.
  static bool isStoreItem(const QString &storeID);
  static QString keyForPrefix(const QString &prefix, const QString &storeID);
  // Of a downloaded page: "<table" through the first "</table>" after it; null without one.
  static QString tableOfPage(const QString &page);

private:
  QString downloadedEmailBody(const QString &storeID, AEUserPublishingDataSource *dataSource);
  QString downloadEmailContent(const QString &storeID);
  QString generatedEmailBody(const QString &storeID, AEUserPublishingDataSource *dataSource);
  NSURL downloadedStoreURL(const QString &storeID, const QString &keyProfile, const QString &path,
                           AEUserPublishingDataSource *dataSource);
  NSURL cachedOrLookedUpURL(const QString &prefix, const QString &storeID, const QString &path,
                            AEUserPublishingDataSource *dataSource);
  bool isDownloadEnabled(const QString &storeID, AEUserPublishingDataSource *dataSource);

  std::shared_ptr<Cache> m_cache;
  double m_timeoutInterval = 2.0;
  QString m_userPublishingHost = QStringLiteral("www.lumora.test");
  dispatch_queue_t m_queue;
};
