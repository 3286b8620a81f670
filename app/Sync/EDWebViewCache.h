#pragma once
// Keeps copies of the pictures of course info pages in the course's cache folder, so that a page
// can be shown with its pictures offline. Each copy lives in the folder under a hashed name made
// from the picture address's path (nothing from the server becomes a path of its own); relative
// addresses are resolved against the course URL. Online, the copies are refreshed one after
// another on a background queue and the page is returned as it is; offline, the src attributes of
// the page's pictures that have a copy point at the copy's file URL.
// It is a URL cache as well, which once enabled as the shared one also answers requests while
// offline from its persistent cache of pictures.

#include "Foundation/NSURL.h"
#include "Foundation/NSURLCache.h"

#include <QString>
#include <QStringList>

#include <memory>

class EDEnhancedCourse;
class QVPersistentCache;

class EDWebViewCache : public NSURLCache {
public:
  EDWebViewCache();
  ~EDWebViewCache() override;
  EDWebViewCache(const EDWebViewCache &) = delete;
  EDWebViewCache &operator=(const EDWebViewCache &) = delete;

  static std::shared_ptr<EDWebViewCache> defaultCache();

  // "web-images-cache-impc-0" in Caches, up to 1 GiB; keys are URL paths, MIME types their
  // extensions.
  const std::shared_ptr<QVPersistentCache> &imageCache() const { return m_imageCache; }

  // Installs the instance as the shared URL cache, or takes it from there; nothing when the state
  // already matches.
  void setEnabled(bool enabled);
  bool isEnabled() const;

  // The base cache's answer; offline, failing that, the persistent cache's data under the URL's
  // path, as a response typed by the path extension.
  NSCachedURLResponsePtr cachedResponseForRequest(const NSURLRequest &request) override;
  // The data into the persistent cache under the URL's path, then the base cache.
  void storeCachedResponse(const NSCachedURLResponsePtr &cachedResponse, const NSURLRequest &request) override;

  // The src values of the img elements under the first body element, in document order,
  // duplicates kept; empty for an empty page or one without a body.
  static QStringList _imageURLSInHTML(const QString &html);

  // Online: starts refreshing the copies of the page's pictures in the course's cache folder and
  // answers the page unchanged. Offline: the page with the src of every picture that has a copy
  // pointing at it. From any thread; the page unchanged when the course has no cache folder.
  static QString replaceAndCacheImagesInHTML(const QString &html, const std::shared_ptr<EDEnhancedCourse> &course);

  // Fetches, on a background queue, each picture of the page the persistent cache lacks.
  void cacheImagesInHTML(const QString &html);

  // The copy's file path for a picture address in the folder (a hashed name kept inside it); nil
  // for an address that is not http or https.
  static QString localPathForImageURL(const NSURL &imageURL, const QString &cacheFolder);
  // An src value as an absolute address: taken as it is when absolute, else resolved against
  // `base`; nil when neither gives an http or https address.
  static NSURL resolvedImageURL(const QString &src, const NSURL &base);

  // Background refreshes started and not yet done (tests wait for none).
  static int pendingRefreshCount();

private:
  std::shared_ptr<QVPersistentCache> m_imageCache;
};
