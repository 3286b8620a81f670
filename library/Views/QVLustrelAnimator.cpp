#include "QVLustrelAnimator.h"

#include "CALayer+QVAdditions.h"
#include "Logging/QVLogger.h"

#include "Foundation/NSData.h"
#include "Foundation/NSException.h"
#include "Foundation/NSKeyedUnarchiver.h"
#include "QuartzCore/CAAnimation.h"
#include "QuartzCore/CAArchiveClasses.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIScreen.h"

#include <cfloat>

namespace {

const QString kQVLustrelAnimatorException = QStringLiteral("QVLustrelAnimator");

[[noreturn]] void QVLustrelAnimator_raise(const QString &reason) {
  NSException::raise(kQVLustrelAnimatorException, reason);
}

// A placeholder's picture name: the part before the first "*" of a name ending in "*".
std::optional<QString> QVLustrelAnimator_placeholderName(const CALayerPtr &layer) {
  const QString name = layer->name();
  if (!name.endsWith(u'*')) return std::nullopt;
  return name.left(name.indexOf(u'*'));
}

} // namespace

QVLustrelAnimator::QVLustrelAnimator(const QString &name, const CALayerPtr &rootLayer,
                                     const QVariantMap &publishedObjects)
    : m_name(name), m_rootLayer(rootLayer), m_publishedObjects(publishedObjects) {}

std::optional<QString> QVLustrelAnimator::URLForDocumentName(const QString &name, const NSBundlePtr &bundle) {
  const QString path = bundle ? bundle->pathForResource(name, QStringLiteral("caar")) : QString();
  if (path.isEmpty()) return std::nullopt;
  return path;
}

std::optional<QByteArray> QVLustrelAnimator::fileDataForURL(const std::optional<QString> &path) {
  if (!path) return std::nullopt;
  // A regular file only, and never more than an archive may hold.
  return platform::dataWithContentsOfForeignFile(*path, NSKeyedUnarchiver::kMaxArchiveBytes);
}

std::optional<QByteArray> QVLustrelAnimator::fileDataForDocumentName(const QString &name, const NSBundlePtr &bundle) {
  const auto idiom = UIDevice::currentDevice()->userInterfaceIdiom();
  if (idiom) {
    const QString suffix = *idiom == UIUserInterfaceIdiomPad ? QStringLiteral("~ipad") : QStringLiteral("~iphone");
    if (auto data = fileDataForURL(URLForDocumentName(name + suffix, bundle))) return data;
  }
  return fileDataForURL(URLForDocumentName(name, bundle));
}

QVLustrelAnimatorPtr QVLustrelAnimator::animatorWithFileName(const QString &name, const NSBundlePtr &bundle) {
  try {
    const std::optional<QByteArray> data = fileDataForDocumentName(name, bundle);
    if (!data) QVLustrelAnimator_raise(QStringLiteral("Nil data"));
    auto unarchiver = NSKeyedUnarchiver::forReadingFromData(*data, CALayerDocumentArchiveClasses());
    if (!unarchiver) QVLustrelAnimator_raise(QStringLiteral("Nil unarchiver"));
    const QVariant root = unarchiver->decodeObjectForKey(NSKeyedArchiveRootObjectKey);
    const bool refused = unarchiver->hasFailed();
    unarchiver->finishDecoding();
    unarchiver.reset();
    if (refused || root.metaType().id() != QMetaType::QVariantMap) QVLustrelAnimator_raise(QStringLiteral("Nil rootDict"));
    const QVariantMap rootDict = root.toMap();
    const QVariant layerValue = rootDict.value(QStringLiteral("rootLayer"));
    const CALayerPtr rootLayer =
        layerValue.metaType() == QMetaType::fromType<CALayerPtr>() ? layerValue.value<CALayerPtr>() : nullptr;
    if (!rootLayer) QVLustrelAnimator_raise(QStringLiteral("Nil rootLayer"));
    const QVariantMap published = rootDict.value(QStringLiteral("publishedObjects")).toMap();
    rootLayer->setGeometryFlipped(!rootDict.value(QStringLiteral("geometryFlipped")).toBool());
    rootLayer->setRepeatCount(FLT_MAX);
    rootLayer->setBeginTime(CACurrentMediaTime());
    auto animator = std::make_shared<QVLustrelAnimator>(name, rootLayer, published);
    if (!animator) QVLustrelAnimator_raise(QStringLiteral("Failed to init LustrelAnimator"));
    return animator;
  } catch (const NSException &e) {
    QVLog(QStringLiteral("Unable to load Lustrel document with name: %@. Error = %@"), name, e.reason());
  } catch (const std::exception &e) {
    QVLog(QStringLiteral("Unable to load Lustrel document with name: %@. Error = %@"), name,
          QString::fromUtf8(e.what()));
  }
  return nullptr;
}

void QVLustrelAnimator::addToLayer(const CALayerPtr &host) {
  if (!host || !m_rootLayer || m_rootLayer->superlayer()) return;
  host->insertSublayerAtIndex(m_rootLayer, 0);
}

void QVLustrelAnimator::removeFromSuperlayer() {
  if (m_rootLayer && m_rootLayer->superlayer()) m_rootLayer->removeFromSuperlayer();
}

QVariant QVLustrelAnimator::publishedObjectWithKey(const QString &key, bool required) const {
  (void)required;
  return m_publishedObjects.value(key);
}

void QVLustrelAnimator::fetchArtwork() {
  m_preFetchedLayerImages.emplace();
  for (const CALayerPtr &layer : QV::allSublayers(m_rootLayer)) {
    const auto name = QVLustrelAnimator_placeholderName(layer);
    if (!name || m_preFetchedLayerImages->contains(*name)) continue;
    if (const UIImagePtr image = UIImage::imageNamed(*name)) m_preFetchedLayerImages->insert(*name, image);
  }
}

void QVLustrelAnimator::updateArtwork() {
  if (!m_preFetchedLayerImages) return;
  const CGFloat scale = UIScreen::mainScreen()->scale();
  for (const CALayerPtr &layer : QV::allSublayers(m_rootLayer)) {
    const auto name = QVLustrelAnimator_placeholderName(layer);
    if (!name) continue;
    const UIImagePtr image = m_preFetchedLayerImages->value(*name);
    if (!image) continue;
    layer->setContents(image->CGImage());
    layer->setContentsScale(scale);
  }
}
