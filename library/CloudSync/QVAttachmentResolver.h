#pragma once
// Finding an attachment's content: a chain asks its resolvers in turn (each after the previous one
// answered) and, once something was found, lets those that take part in the second pass store it
// (cache it, upload it). Resolvers over the image cache, the cloud key/value store, the player and
// a data source. Any resolver may be called, and may answer, on any thread.

#include "Cache/QVImageCache.h"
#include "CloudSync/QVAttachmentInfo.h"
#include "CloudSync/QVCloudSyncKeyValueStore.h"
#include "AV/QVAVPlayer.h"

#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Keys of a resolving context.
inline const QString kQVAttachmentResolvingPreviousResolution = QStringLiteral("kQVAttachmentResolvingPreviousResolution");
inline const QString kQVAVAttachmentInfoContextSize = QStringLiteral("kQVAVAttachmentInfoContextSize"); // QSizeF
inline const QString kQVImageCacheAttachmentResolverSavedAttachmentKey =
    QStringLiteral("kQVImageCacheAttachmentResolverSavedAttachmentKey");
inline const QString kQVCloudSyncAttachmentResolverUploadingAttachmentKey =
    QStringLiteral("kQVCloudSyncAttachmentResolverUploadingAttachmentKey");
inline const QString kQVCloudSyncAttachmentResolverInfoKeyImageCompressionType =
    QStringLiteral("kQVCloudSyncAttachmentResolverInfoKeyImageCompressionType");
inline const QString kQVCloudSyncAttachmentResolverInfoImageCompressionTypePNG =
    QStringLiteral("kQVCloudSyncAttachmentResolverInfoImageCompressionTypePNG");
inline const QString kQVCloudSyncAttachmentResolverInfoImageCompressionTypeJPEG =
    QStringLiteral("kQVCloudSyncAttachmentResolverInfoImageCompressionTypeJPEG");
inline const QString kQVCloudSyncAttachmentResolverInfoKeyJPEGQuality =
    QStringLiteral("kQVCloudSyncAttachmentResolverInfoKeyJPEGQuality");
// The second pass.
inline constexpr int kQVAttachmentResolvingOptionStore = 1;

// What travels through one resolution; private to it, shared by its resolvers.
class QVAttachmentResolvingContext {
public:
  QVAttachmentResolvingContext() = default;
  explicit QVAttachmentResolvingContext(QVariantMap values) : m_values(std::move(values)) {}
  QVariant value(const QString &key) const;
  void setValue(const QVariant &value, const QString &key);
  QVariantMap values() const;

private:
  mutable std::mutex m_mutex;
  QVariantMap m_values;
};
using QVAttachmentResolvingContextPtr = std::shared_ptr<QVAttachmentResolvingContext>;

class QVAttachmentResolving {
public:
  // A result is an image (UIImagePtr) or other object; invalid for none. Called exactly once.
  using Completion = std::function<void(const QVariant &result)>;
  virtual ~QVAttachmentResolving() = default;
  virtual bool supportsAttachmentResolvingOption(int option) = 0;
  virtual bool canResolveAttachmentInfo(const QVAttachmentInfoPtr &info) {
    (void)info;
    return false;
  }
  virtual void resolveAttachmentInfo(const QVAttachmentInfoPtr &info, const QVAttachmentResolvingContextPtr &context,
                                     Completion completion) {
    (void)info, (void)context;
    completion(QVariant());
  }
};
using QVAttachmentResolvingPtr = std::shared_ptr<QVAttachmentResolving>;

class QVAttachmentResolver : public QVAttachmentResolving, public std::enable_shared_from_this<QVAttachmentResolver> {
public:
  explicit QVAttachmentResolver(std::vector<QVAttachmentResolvingPtr> resolvers) : m_resolvers(std::move(resolvers)) {}
  std::vector<QVAttachmentResolvingPtr> resolvers() const;
  bool supportsAttachmentResolvingOption(int option) override { return option == kQVAttachmentResolvingOptionStore; }
  bool canResolveAttachmentInfo(const QVAttachmentInfoPtr &info) override;
  // The context is copied; the passes run on a background queue; the completion gets the last thing
  // found (invalid when nothing was).
  void resolveAttachmentInfo(const QVAttachmentInfoPtr &info, const QVAttachmentResolvingContextPtr &context,
                             Completion completion) override;

private:
  mutable std::mutex m_mutex;
  std::vector<QVAttachmentResolvingPtr> m_resolvers;
};

class QVImageCacheAttachmentResolver : public QVAttachmentResolving {
public:
  explicit QVImageCacheAttachmentResolver(QVImageCachePtr cache) : m_imageCache(std::move(cache)) {}
  const QVImageCachePtr &imageCache() const { return m_imageCache; }
  bool supportsAttachmentResolvingOption(int option) override { return option == kQVAttachmentResolvingOptionStore; }
  bool canResolveAttachmentInfo(const QVAttachmentInfoPtr &info) override;
  void resolveAttachmentInfo(const QVAttachmentInfoPtr &info, const QVAttachmentResolvingContextPtr &context,
                             Completion completion) override;

private:
  QVImageCachePtr m_imageCache;
};

class QVCloudSyncAttachmentResolver;
class QVCloudSyncAttachmentResolverDelegate {
public:
  virtual ~QVCloudSyncAttachmentResolverDelegate() = default;
  // `data` is nullopt when the server had nothing for the key.
  virtual void attachmentResolverDidDownloadData(QVCloudSyncAttachmentResolver &resolver,
                                                 const std::optional<QByteArray> &data,
                                                 const QVAttachmentInfoPtr &info) = 0;
  virtual void attachmentResolverDidUploadAttachmentInfo(QVCloudSyncAttachmentResolver &resolver,
                                                         const QVAttachmentInfoPtr &info) = 0;
};

// Only images travel: nothing else is uploaded, and a download that is no image resolves to nil.
class QVCloudSyncAttachmentResolver : public QVAttachmentResolving,
                                      public std::enable_shared_from_this<QVCloudSyncAttachmentResolver> {
public:
  explicit QVCloudSyncAttachmentResolver(std::shared_ptr<QVCloudSyncKeyValueStore> store)
      : m_keyValueStore(std::move(store)) {}
  const std::shared_ptr<QVCloudSyncKeyValueStore> &keyValueStore() const { return m_keyValueStore; }
  std::shared_ptr<QVCloudSyncAttachmentResolverDelegate> delegate() const;
  void setDelegate(const std::weak_ptr<QVCloudSyncAttachmentResolverDelegate> &delegate);
  bool supportsAttachmentResolvingOption(int option) override { return option == kQVAttachmentResolvingOptionStore; }
  bool canResolveAttachmentInfo(const QVAttachmentInfoPtr &) override { return true; }
  void resolveAttachmentInfo(const QVAttachmentInfoPtr &info, const QVAttachmentResolvingContextPtr &context,
                             Completion completion) override;

  // Image data (PNG when the context asks for it, else JPEG at its quality, 0.5 by default); empty
  // for anything that is no image.
  static QByteArray dataFromResolution(const QVariant &resolution, const QVAttachmentInfoPtr &info,
                                       const QVAttachmentResolvingContextPtr &context);
  static QVariant resolutionFromData(const std::optional<QByteArray> &data, const QVAttachmentInfoPtr &info);

private:
  std::shared_ptr<QVCloudSyncKeyValueStore> m_keyValueStore;
  mutable std::mutex m_mutex;
  std::weak_ptr<QVCloudSyncAttachmentResolverDelegate> m_delegate;
};

class QVAVPlayerAttachmentResolver : public QVAttachmentResolving {
public:
  explicit QVAVPlayerAttachmentResolver(QVAVPlayerPtr player) : m_player(std::move(player)) {}
  bool supportsAttachmentResolvingOption(int) override { return false; }
  bool canResolveAttachmentInfo(const QVAttachmentInfoPtr &info) override;
  void resolveAttachmentInfo(const QVAttachmentInfoPtr &info, const QVAttachmentResolvingContextPtr &context,
                             Completion completion) override;

private:
  QVAVPlayerPtr m_player;
};

class QVDataSourceAttachmentResolver : public QVAttachmentResolving {
public:
  explicit QVDataSourceAttachmentResolver(std::weak_ptr<QVAttachmentResolving> dataSource)
      : m_dataSource(std::move(dataSource)) {}
  bool supportsAttachmentResolvingOption(int option) override;
  bool canResolveAttachmentInfo(const QVAttachmentInfoPtr &info) override;
  void resolveAttachmentInfo(const QVAttachmentInfoPtr &info, const QVAttachmentResolvingContextPtr &context,
                             Completion completion) override;

private:
  std::weak_ptr<QVAttachmentResolving> m_dataSource;
};
