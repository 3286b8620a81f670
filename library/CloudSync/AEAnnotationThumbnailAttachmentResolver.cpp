#include "CloudSync/AEAnnotationThumbnailAttachmentResolver.h"

#include "Foundation/dispatch.h"
#include "Logging/QVLogger.h"

#include <QSizeF>

AEAnnotationThumbnailAttachmentResolverPtr AEAnnotationThumbnailAttachmentResolver::initWithImageCache(
    const QVImageCachePtr &cache, const QVCloudSyncControllerPtr &controller, const QVAVPlayerPtr &player) {
  AEAnnotationThumbnailAttachmentResolverPtr resolver(new AEAnnotationThumbnailAttachmentResolver(cache, controller, player));
  std::vector<QVAttachmentResolvingPtr> chain;
  if (cache) chain.push_back(std::make_shared<QVImageCacheAttachmentResolver>(cache));
  if (controller) {
    auto store = std::make_shared<QVCloudSyncKeyValueStore>(controller);
    store->setDomain(kAEAnnotationThumbnailDomain);
    resolver->m_cloudSyncResolver = std::make_shared<QVCloudSyncAttachmentResolver>(store);
    resolver->m_cloudSyncResolver->setDelegate(resolver);
    chain.push_back(resolver->m_cloudSyncResolver);
  }
  if (player) chain.push_back(std::make_shared<QVAVPlayerAttachmentResolver>(player));
  resolver->m_resolver = std::make_shared<QVAttachmentResolver>(std::move(chain));
  return resolver;
}

AEAnnotationThumbnailAttachmentResolver::~AEAnnotationThumbnailAttachmentResolver() {
  if (m_cloudSyncResolver) m_cloudSyncResolver->setDelegate({});
}

QVMutableAttachmentInfoPtr
AEAnnotationThumbnailAttachmentResolver::thumbnailAttachmentInfoForAnnotation(const AEAnnotationPtr &annotation) {
  if (!annotation) return nullptr;
  auto info = std::make_shared<QVMutableAttachmentInfo>();
  const double start = annotation->AVTimeStamp();
  info->setKey(AEAnnotation::attachmentKeyForUuid(annotation->annotationUuid(), start));
  info->setUTI(kQVAttachmentUTIImage);
  info->setQVAVStartTime(start);
  info->setQVAVAttachmentType(kQVAVAttachmentTypeThumbnail);
  info->setAEAnnotationAssetID(annotation->annotationAssetID());
  info->setAEAnnotationUuid(annotation->annotationUuid());
  info->setAEAnnotationManagedObjectID(annotation->objectID());
  info->setQVCloudSyncUploaded(annotation->QVAVThumbnailIsUploaded());
  return info;
}

UIImagePtr AEAnnotationThumbnailAttachmentResolver::thumbnailForAnnotation(const AEAnnotationPtr &annotation) {
  if (!m_imageCache || !annotation) return nullptr;
  const auto info = thumbnailAttachmentInfoForAnnotation(annotation);
  const auto image = m_imageCache->imageForKey(info->key());
  if (image && !info->QVCloudSyncIsUploaded()) thumbnailForAnnotation(annotation, image->size(), nullptr);
  return image;
}

void AEAnnotationThumbnailAttachmentResolver::thumbnailForAnnotation(const AEAnnotationPtr &annotation, CGSize size,
                                                                     std::function<void(const UIImagePtr &)> completion) {
  const auto info = thumbnailAttachmentInfoForAnnotation(annotation);
  if (!info) {
    if (completion) completion(nullptr);
    return;
  }
  auto context = std::make_shared<QVAttachmentResolvingContext>();
  context->setValue(QSizeF(size.width, size.height), kQVAVAttachmentInfoContextSize);
  resolveAttachmentInfo(info, context, [completion](const QVariant &result) {
    if (completion) completion(result.value<UIImagePtr>());
  });
}

void AEAnnotationThumbnailAttachmentResolver::resolveAttachmentInfo(const QVAttachmentInfoPtr &info,
                                                                    const QVAttachmentResolvingContextPtr &context,
                                                                    Completion completion) {
  auto chain = m_resolver;
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [chain, info, context, completion] { chain->resolveAttachmentInfo(info, context, completion); });
}

AEAnnotationProviderPtr AEAnnotationThumbnailAttachmentResolver::annotationProvider() const {
  std::lock_guard lock(m_mutex);
  return m_annotationProvider;
}

void AEAnnotationThumbnailAttachmentResolver::setAnnotationProvider(const AEAnnotationProviderPtr &provider) {
  std::lock_guard lock(m_mutex);
  m_annotationProvider = provider;
}

void AEAnnotationThumbnailAttachmentResolver::p_markUploaded(const QVAttachmentInfoPtr &info, bool uploaded) {
  const auto provider = annotationProvider();
  const auto objectID = info ? info->AEAnnotationManagedObjectID() : nullptr;
  if (!provider || !objectID) return;
  auto moc = provider->newManagedObjectContext();
  NSErrorPtr error;
  const auto annotation = std::dynamic_pointer_cast<AEAnnotation>(moc->existingObjectWithID(objectID, &error));
  if (!annotation) {
    QVLog(QStringLiteral("The annotation of %@ is gone: %@"), info->key(), error);
    return;
  }
  annotation->setQVAVThumbnailUploaded(uploaded);
  if (!provider->saveManagedObjectContext(moc)) QVLog(QStringLiteral("Could not keep the thumbnail mark of %@"), info->key());
}

void AEAnnotationThumbnailAttachmentResolver::attachmentResolverDidDownloadData(QVCloudSyncAttachmentResolver &,
                                                                                const std::optional<QByteArray> &data,
                                                                                const QVAttachmentInfoPtr &info) {
  // The cloud has nothing: the next resolution uploads the thumbnail again.
  if (!data || data->isEmpty()) p_markUploaded(info, false);
}

void AEAnnotationThumbnailAttachmentResolver::attachmentResolverDidUploadAttachmentInfo(QVCloudSyncAttachmentResolver &,
                                                                                        const QVAttachmentInfoPtr &info) {
  p_markUploaded(info, true);
}
