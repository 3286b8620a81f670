#include "CloudSync/QVAttachmentResolver.h"

#include "Foundation/dispatch.h"
#include "Logging/QVLogger.h"

#include <QSizeF>

QVariant QVAttachmentResolvingContext::value(const QString &key) const {
  std::lock_guard lock(m_mutex);
  return m_values.value(key);
}

void QVAttachmentResolvingContext::setValue(const QVariant &value, const QString &key) {
  std::lock_guard lock(m_mutex);
  if (value.isValid())
    m_values.insert(key, value);
  else
    m_values.remove(key);
}

QVariantMap QVAttachmentResolvingContext::values() const {
  std::lock_guard lock(m_mutex);
  return m_values;
}

// The chain.

std::vector<QVAttachmentResolvingPtr> QVAttachmentResolver::resolvers() const {
  std::lock_guard lock(m_mutex);
  return m_resolvers;
}

bool QVAttachmentResolver::canResolveAttachmentInfo(const QVAttachmentInfoPtr &info) {
  for (const auto &resolver : resolvers())
    if (resolver->canResolveAttachmentInfo(info)) return true;
  return false;
}

namespace {

// One resolution's walk over the resolvers: a pass visits them in order, each after the previous
// one answered; a pass that found something is followed by a storing pass.
struct QVAttachmentResolver_Walk : std::enable_shared_from_this<QVAttachmentResolver_Walk> {
  std::vector<QVAttachmentResolvingPtr> resolvers;
  QVAttachmentInfoPtr info;
  QVAttachmentResolvingContextPtr context;
  QVAttachmentResolving::Completion completion;

  void pass(bool first, size_t index, bool found) {
    for (; index < resolvers.size(); ++index) {
      const auto &resolver = resolvers[index];
      if (!resolver->canResolveAttachmentInfo(info)) continue;
      if (!first && !resolver->supportsAttachmentResolvingOption(kQVAttachmentResolvingOptionStore)) continue;
      auto self = shared_from_this();
      resolver->resolveAttachmentInfo(info, context, [self, first, index, found](const QVariant &result) {
        const bool now = result.isValid();
        if (now) self->context->setValue(result, kQVAttachmentResolvingPreviousResolution);
        self->pass(first, index + 1, found || now);
      });
      return;
    }
    if (found) {
      pass(false, 0, false);
      return;
    }
    const auto done = std::move(completion);
    completion = nullptr;
    if (done) done(context->value(kQVAttachmentResolvingPreviousResolution));
  }
};

} // namespace

void QVAttachmentResolver::resolveAttachmentInfo(const QVAttachmentInfoPtr &info,
                                                 const QVAttachmentResolvingContextPtr &context,
                                                 Completion completion) {
  auto walk = std::make_shared<QVAttachmentResolver_Walk>();
  walk->resolvers = resolvers();
  if (walk->resolvers.empty()) {
    if (completion) completion(QVariant());
    return;
  }
  walk->info = info;
  walk->context = std::make_shared<QVAttachmentResolvingContext>(context ? context->values() : QVariantMap());
  walk->completion = std::move(completion);
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [walk] { walk->pass(true, 0, false); });
}

// The image cache.

bool QVImageCacheAttachmentResolver::canResolveAttachmentInfo(const QVAttachmentInfoPtr &info) {
  return info && info->UTI() == kQVAttachmentUTIImage;
}

void QVImageCacheAttachmentResolver::resolveAttachmentInfo(const QVAttachmentInfoPtr &info,
                                                           const QVAttachmentResolvingContextPtr &context,
                                                           Completion completion) {
  const QString key = info->key();
  if (!m_imageCache || context->value(kQVImageCacheAttachmentResolverSavedAttachmentKey).toString() == key) {
    completion(QVariant());
    return;
  }
  const QVariant previous = context->value(kQVAttachmentResolvingPreviousResolution);
  if (previous.isValid()) {
    const auto image = previous.value<UIImagePtr>();
    if (image && !m_imageCache->hasImageForKey(key)) m_imageCache->setImage(image, key, QStringLiteral("image/jpeg"));
    context->setValue(key, kQVImageCacheAttachmentResolverSavedAttachmentKey);
    completion(QVariant());
    return;
  }
  const auto image = m_imageCache->imageForKey(key);
  if (!image) {
    completion(QVariant());
    return;
  }
  context->setValue(key, kQVImageCacheAttachmentResolverSavedAttachmentKey);
  completion(QVariant::fromValue(image));
}

// The cloud.

std::shared_ptr<QVCloudSyncAttachmentResolverDelegate> QVCloudSyncAttachmentResolver::delegate() const {
  std::lock_guard lock(m_mutex);
  return m_delegate.lock();
}

void QVCloudSyncAttachmentResolver::setDelegate(const std::weak_ptr<QVCloudSyncAttachmentResolverDelegate> &delegate) {
  std::lock_guard lock(m_mutex);
  m_delegate = delegate;
}

QByteArray QVCloudSyncAttachmentResolver::dataFromResolution(const QVariant &resolution, const QVAttachmentInfoPtr &info,
                                                             const QVAttachmentResolvingContextPtr &context) {
  if (!info || info->UTI() != kQVAttachmentUTIImage) return {};
  const auto image = resolution.value<UIImagePtr>();
  if (!image) return {};
  const QVariant quality = context->value(kQVCloudSyncAttachmentResolverInfoKeyJPEGQuality);
  const CGFloat jpegQuality = quality.isValid() ? quality.toDouble() : 0.5;
  if (context->value(kQVCloudSyncAttachmentResolverInfoKeyImageCompressionType).toString() ==
      kQVCloudSyncAttachmentResolverInfoImageCompressionTypePNG) {
    const QByteArray png = UIImagePNGRepresentation(image);
    if (!png.isEmpty()) return png;
  }
  return UIImageJPEGRepresentation(image, jpegQuality);
}

QVariant QVCloudSyncAttachmentResolver::resolutionFromData(const std::optional<QByteArray> &data,
                                                           const QVAttachmentInfoPtr &info) {
  if (!info || info->UTI() != kQVAttachmentUTIImage || !data || data->isEmpty()) return {};
  // Downloads are never unarchived: what is no image is nothing.
  const auto image = UIImage::imageWithData(*data);
  return image ? QVariant::fromValue(image) : QVariant();
}

void QVCloudSyncAttachmentResolver::resolveAttachmentInfo(const QVAttachmentInfoPtr &info,
                                                          const QVAttachmentResolvingContextPtr &context,
                                                          Completion completion) {
  const QString key = info->key();
  if (!m_keyValueStore || context->value(kQVCloudSyncAttachmentResolverUploadingAttachmentKey).toString() == key) {
    completion(QVariant());
    return;
  }
  const QVariant previous = context->value(kQVAttachmentResolvingPreviousResolution);
  std::weak_ptr<QVCloudSyncAttachmentResolver> weak = weak_from_this();
  if (previous.isValid()) {
    if (!info->QVCloudSyncIsUploaded()) {
      context->setValue(key, kQVCloudSyncAttachmentResolverUploadingAttachmentKey);
      const QByteArray data = dataFromResolution(previous, info, context);
      if (!data.isEmpty())
        m_keyValueStore->setDataForKey(data, key, [weak, info](bool success, const auto &) {
          const auto self = weak.lock();
          if (!self || !success) return;
          if (const auto d = self->delegate()) d->attachmentResolverDidUploadAttachmentInfo(*self, info);
        });
    }
    completion(QVariant());
    return;
  }
  if (!info->QVCloudSyncIsUploaded()) {
    completion(QVariant());
    return;
  }
  m_keyValueStore->dataForKey(key, [weak, info, key, completion](bool success,
                                                                const std::optional<QVCloudSyncKeyValues> &values) {
    const auto self = weak.lock();
    if (!self || !success) {
      completion(QVariant());
      return;
    }
    std::optional<QByteArray> data;
    if (values && values->contains(key)) data = values->value(key);
    if (const auto d = self->delegate()) d->attachmentResolverDidDownloadData(*self, data, info);
    completion(resolutionFromData(data, info));
  });
}

// The player.

bool QVAVPlayerAttachmentResolver::canResolveAttachmentInfo(const QVAttachmentInfoPtr &info) {
  return info && info->QVAVAttachmentType() == kQVAVAttachmentTypeThumbnail;
}

void QVAVPlayerAttachmentResolver::resolveAttachmentInfo(const QVAttachmentInfoPtr &info,
                                                         const QVAttachmentResolvingContextPtr &context,
                                                         Completion completion) {
  if (!m_player || context->value(kQVAttachmentResolvingPreviousResolution).isValid()) {
    completion(QVariant());
    return;
  }
  const QSizeF size = context->value(kQVAVAttachmentInfoContextSize).toSizeF();
  const auto image = m_player->stillFrameAt(info->QVAVStartTime(), CGSize{size.width(), size.height()}, 2.0);
  completion(image ? QVariant::fromValue(image) : QVariant());
}

// A data source.

bool QVDataSourceAttachmentResolver::supportsAttachmentResolvingOption(int option) {
  const auto dataSource = m_dataSource.lock();
  return dataSource && dataSource->supportsAttachmentResolvingOption(option);
}

bool QVDataSourceAttachmentResolver::canResolveAttachmentInfo(const QVAttachmentInfoPtr &info) {
  const auto dataSource = m_dataSource.lock();
  return dataSource && dataSource->canResolveAttachmentInfo(info);
}

void QVDataSourceAttachmentResolver::resolveAttachmentInfo(const QVAttachmentInfoPtr &info,
                                                           const QVAttachmentResolvingContextPtr &context,
                                                           Completion completion) {
  if (const auto dataSource = m_dataSource.lock())
    dataSource->resolveAttachmentInfo(info, context, std::move(completion));
  else
    completion(QVariant());
}
