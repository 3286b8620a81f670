#pragma once
// Thumbnails of audio/video notes: the image cache first, then the cloud key/value store (domain
// "com.zelvar.lumora.thumb"), then the player's still frame. What the player made is cached and
// uploaded once; the annotation remembers the upload (and forgets it when the cloud has nothing).

#include "AssetsEngine/AEAnnotation.h"
#include "AssetsEngine/AEAnnotationProvider.h"
#include "CloudSync/QVAttachmentResolver.h"

#include <functional>
#include <memory>

inline const QString kAEAnnotationThumbnailDomain = QStringLiteral("com.zelvar.lumora.thumb");

class AEAnnotationThumbnailAttachmentResolver;
using AEAnnotationThumbnailAttachmentResolverPtr = std::shared_ptr<AEAnnotationThumbnailAttachmentResolver>;

class AEAnnotationThumbnailAttachmentResolver
    : public QVAttachmentResolving,
      public QVCloudSyncAttachmentResolverDelegate,
      public std::enable_shared_from_this<AEAnnotationThumbnailAttachmentResolver> {
public:
  // Each may be nil; the chain holds what is given.
  static AEAnnotationThumbnailAttachmentResolverPtr initWithImageCache(const QVImageCachePtr &cache,
                                                                       const QVCloudSyncControllerPtr &controller,
                                                                       const QVAVPlayerPtr &player);
  ~AEAnnotationThumbnailAttachmentResolver() override;

  // The thumbnail attachment of an AV note: "QVAV~<uuid>~<seconds, two decimals>", an image.
  static QVMutableAttachmentInfoPtr thumbnailAttachmentInfoForAnnotation(const AEAnnotationPtr &annotation);

  // The cached image, at once. A cached image not uploaded yet is uploaded in the background.
  UIImagePtr thumbnailForAnnotation(const AEAnnotationPtr &annotation);
  // Runs the chain; the completion (any thread) gets an image or nil.
  void thumbnailForAnnotation(const AEAnnotationPtr &annotation, CGSize size,
                              std::function<void(const UIImagePtr &)> completion);

  bool supportsAttachmentResolvingOption(int) override { return false; }
  bool canResolveAttachmentInfo(const QVAttachmentInfoPtr &info) override {
    return info && info->UTI() == kQVAttachmentUTIImage;
  }
  void resolveAttachmentInfo(const QVAttachmentInfoPtr &info, const QVAttachmentResolvingContextPtr &context,
                             Completion completion) override;

  void attachmentResolverDidDownloadData(QVCloudSyncAttachmentResolver &resolver, const std::optional<QByteArray> &data,
                                         const QVAttachmentInfoPtr &info) override;
  void attachmentResolverDidUploadAttachmentInfo(QVCloudSyncAttachmentResolver &resolver,
                                                 const QVAttachmentInfoPtr &info) override;

  const QVImageCachePtr &imageCache() const { return m_imageCache; }
  AEAnnotationProviderPtr annotationProvider() const;
  void setAnnotationProvider(const AEAnnotationProviderPtr &provider);

private:
  AEAnnotationThumbnailAttachmentResolver(QVImageCachePtr cache, QVCloudSyncControllerPtr controller,
                                          QVAVPlayerPtr player)
      : m_imageCache(std::move(cache)), m_cloudSyncController(std::move(controller)), m_player(std::move(player)) {}
  void p_markUploaded(const QVAttachmentInfoPtr &info, bool uploaded);

  QVImageCachePtr m_imageCache;
  QVCloudSyncControllerPtr m_cloudSyncController;
  QVAVPlayerPtr m_player;
  std::shared_ptr<QVAttachmentResolver> m_resolver;
  std::shared_ptr<QVCloudSyncAttachmentResolver> m_cloudSyncResolver;
  mutable std::mutex m_mutex;
  AEAnnotationProviderPtr m_annotationProvider;
};
