#pragma once
// The URL cache: stored answers of URL loads by request URL, in memory and in a folder on disk,
// each level within its capacity, the least recently used answers going first. The disk level
// outlives the process: one file per answer, named by a hash of its URL, written atomically.
// URL loading asks the shared cache, when one is set, by the request's cache policy; with none
// set (the default) nothing is cached. From any thread.

#include "NSObjCRuntime.h"

#include "NSURLRequest.h"
#include "NSURLResponse.h"

#include <QByteArray>
#include <QString>

#include <QHash>
#include <list>
#include <memory>
#include <mutex>

class NSCachedURLResponse;
class NSURLCache;
using NSCachedURLResponsePtr = std::shared_ptr<NSCachedURLResponse>;
using NSURLCachePtr = std::shared_ptr<NSURLCache>;

// A response with its body, and when it was received (on the one clock), from which its age is
// reckoned.
class NSCachedURLResponse {
public:
  NSCachedURLResponse(NSURLResponsePtr response, QByteArray data);
  NSCachedURLResponse(NSURLResponsePtr response, QByteArray data, NSTimeInterval receivedDate);

  const NSURLResponsePtr &response() const { return m_response; }
  const QByteArray &data() const { return m_data; }
  NSTimeInterval receivedDate() const { return m_received; }

private:
  NSURLResponsePtr m_response;
  QByteArray m_data;
  NSTimeInterval m_received;
};

class NSURLCache : public std::enable_shared_from_this<NSURLCache> {
public:
  // Capacities in bytes; an empty disk path (or no disk capacity) keeps answers in memory only.
  // The folder is created when missing and what it holds from an earlier run is taken up.
  NSURLCache(NSUInteger memoryCapacity, NSUInteger diskCapacity, const QString &diskPath);
  virtual ~NSURLCache();
  NSURLCache(const NSURLCache &) = delete;
  NSURLCache &operator=(const NSURLCache &) = delete;

  // None until set.
  static NSURLCachePtr sharedURLCache();
  static void setSharedURLCache(NSURLCachePtr cache);

  virtual NSCachedURLResponsePtr cachedResponseForRequest(const NSURLRequest &request);
  virtual void storeCachedResponse(const NSCachedURLResponsePtr &cachedResponse, const NSURLRequest &request);
  void removeCachedResponseForRequest(const NSURLRequest &request);
  void removeAllCachedResponses();

  NSUInteger memoryCapacity() const;
  NSUInteger diskCapacity() const;
  // Shrinking a capacity evicts at once.
  void setMemoryCapacity(NSUInteger bytes);
  void setDiskCapacity(NSUInteger bytes);
  NSUInteger currentMemoryUsage() const;
  NSUInteger currentDiskUsage() const;
  const QString &diskPath() const { return m_diskPath; }

private:
  struct MemoryEntry {
    NSCachedURLResponsePtr cached;
    NSUInteger cost;
    std::list<QString>::iterator use;
  };
  struct DiskEntry {
    NSUInteger size;
    std::list<QString>::iterator use;
  };

  void loadDiskIndex();
  void insertInMemory(const QString &key, const NSCachedURLResponsePtr &cached);
  void storeOnDisk(const QString &key, const NSCachedURLResponsePtr &cached);
  NSCachedURLResponsePtr readFromDisk(const QString &key);
  void removeKey(const QString &key);
  void removeFromDisk(QString name); // by value: callers pass names from the index
  void trimMemory();
  void trimDisk();
  QString fileName(const QString &key) const;
  bool hasDisk() const { return !m_diskPath.isEmpty() && m_diskCapacity > 0; }

  mutable std::mutex m_mutex;
  const QString m_diskPath;
  NSUInteger m_memoryCapacity;
  NSUInteger m_diskCapacity;
  NSUInteger m_memoryUsage = 0;
  NSUInteger m_diskUsage = 0;
  // Keys (request URLs) and file names, least recently used first.
  std::list<QString> m_memoryUse;
  std::list<QString> m_diskUse;
  QHash<QString, MemoryEntry> m_memory;
  QHash<QString, DiskEntry> m_disk; // by file name
};

namespace platform {
// The rules URL loading keeps with the shared cache. Whether a stored answer may be used without
// asking the server: its age (since received, plus its Age field) is below its lifetime
// (Cache-Control max-age, else Expires); answers marked no-cache and requests asking for no-cache
// or max-age=0 never are. An answer without HTTP fields carries no lifetime and is used as it is.
bool isCachedResponseFresh(const NSCachedURLResponse &cached, const NSURLRequest &request);
// Whether an answer may be stored: a 200 to a GET, neither side saying no-store, and a request
// with credentials only when the answer is public.
bool isResponseStorable(const NSURLRequest &request, const NSHTTPURLResponse &response);
} // namespace platform
