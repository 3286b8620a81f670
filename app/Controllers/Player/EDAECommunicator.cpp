#include "Controllers/Player/EDAECommunicator.h"

#include "AssetsEngine/AEAssetEngine.h"
#include "Controllers/Library/EDLibraryViewController.h"
#include "Controllers/Player/EDAVHelper.h"
#include "Controllers/Player/EDAVPlugin.h"
#include "CoreData/NSManagedObject.h"
#include "Model/EDBaseCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterial.h"
#include "Model/EDMaterialAV.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRQXSession.h"
#include "Services/MediaLibrary/MPMediaQuery.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRMaterial.h"
#include "UIKit/UIScreen.h"

#include <cmath>
#include <mutex>
#include <optional>

const QString kEDAEViewControllerOptionStartTimeKey = QStringLiteral("kEDAEViewControllerOptionStartTimeKey");
const QString kEDAEViewControllerOptionEndTimeKey = QStringLiteral("kEDAEViewControllerOptionEndTimeKey");

namespace {

constexpr CGFloat kArtworkSide = 600;

// The same picture at the main screen's scale, when its own differs.
UIImagePtr EDAECommunicator_atScreenScale(const UIImagePtr &image) {
  if (!image) return nullptr;
  const CGFloat screen = UIScreen::mainScreen()->scale();
  if (std::abs(image->scale() - screen) < 0.001) return image;
  return UIImage::imageWithCGImage(image->CGImage(), screen, image->imageOrientation());
}

UIImagePtr EDAECommunicator_missingArtwork() { return UIImage::imageNamed(kEDAEMissingArtworkImageName); }

// The last media-library item of that title with artwork, as 600 by 600 points.
UIImagePtr EDAECommunicator_mediaLibraryArtwork(const QString &title) {
  if (title.isEmpty()) return nullptr;
  MPMediaQuery query;
  query.addFilterPredicate(MPMediaPropertyPredicate::predicateWithValue(title, MPMediaItemPropertyTitle));
  const auto items = query.items();
  if (items.empty()) return nullptr;
  const auto artwork = items.back()->artwork();
  if (!artwork) return nullptr;
  const QImage pixels = artwork->imageWithSize(CGSizeMake(kArtworkSide, kArtworkSide));
  if (pixels.isNull()) return nullptr;
  return EDAECommunicator_atScreenScale(UIImage::imageWithCGImage(std::make_shared<const CGImage>(pixels)));
}

UIImagePtr EDAECommunicator_studentArtwork(const EDMaterial &material, const std::shared_ptr<EDBaseCourse> &course) {
  if (auto image = EDAECommunicator_mediaLibraryArtwork(material.title())) return image;
  if (course)
    if (const auto library = EDLibraryViewController::sharedInstance())
      if (auto cover = library->imageForKey(course->courseID())) return cover;
  return EDAECommunicator_missingArtwork();
}

// The caller's start, else the material's own; both only when above 0.
void EDAECommunicator_putTimes(QVariantMap &made, const QVariantMap &options, double ownStart) {
  double start = ownStart;
  if (options.contains(kEDAEViewControllerOptionStartTimeKey)) {
    made.insert(QStringLiteral("restart"), true);
    start = options.value(kEDAEViewControllerOptionStartTimeKey).toDouble();
  }
  if (start > 0) made.insert(QStringLiteral("start"), start);
  if (options.contains(kEDAEViewControllerOptionEndTimeKey)) {
    const double end = options.value(kEDAEViewControllerOptionEndTimeKey).toDouble();
    if (end >= 0) made.insert(QStringLiteral("end"), end);
  }
}

// The helper's screen; none from a plug-in whose helper does not make one this way.
EDAVViewControllerPtr EDAECommunicator_viewer(const AEPluginPtr &plugin, const NSURL &url, const QVariantMap &options) {
  if (!plugin) return nullptr;
  const auto helper = std::dynamic_pointer_cast<EDAVHelper>(plugin->helperForURL(url, options));
  if (!helper) return nullptr;
  return helper->helperViewControllerWithError(nullptr);
}

} // namespace

QString EDAECommunicator::aeAVPluginAssetType() {
  static const QString type = EDAVPlugin().associatedAssetType();
  return type;
}

QVariantMap EDAECommunicator::playerOptionsForMaterial(const std::shared_ptr<EDMaterial> &material,
                                                       const QVariantMap &options) {
  const auto av = std::dynamic_pointer_cast<EDMaterialAV>(material);
  if (!av) return {};
  const auto course = av->course();
  QVariantMap made;
  made.insert(QStringLiteral("isVideo"), av->isVideo());
  if (!av->title().isEmpty()) made.insert(QStringLiteral("title"), av->title());
  made.insert(QStringLiteral("artist"), av->attribution().isNull() ? QString(QLatin1String("")) : av->attribution());
  made.insert(QStringLiteral("album"),
              course && !course->longName().isNull() ? course->longName() : QString(QLatin1String("")));
  if (const QString assetID = av->assetID(); !assetID.isEmpty()) made.insert(QStringLiteral("assetID"), assetID);
  made.insert(QStringLiteral("isLegacy"), bool(std::dynamic_pointer_cast<EDLegacyCourse>(course)));
  made.insert(QStringLiteral("material"), QVariant::fromValue<NSManagedObjectPtr>(av));
  EDAECommunicator_putTimes(made, options, av->bookmarkTime());
  if (av->materialType() == QLatin1String("audio"))
    if (const auto artwork = EDAECommunicator_studentArtwork(*av, course))
      made.insert(QStringLiteral("artwork"), QVariant::fromValue(artwork));
  return made;
}

EDAVViewControllerPtr EDAECommunicator::viewControllerForMaterial(const std::shared_ptr<EDMaterial> &material,
                                                                  const QVariantMap &options) {
  if (!material) return nullptr;
  const NSURL url = material->preferredURL();
  const QVariantMap made = playerOptionsForMaterial(material, options);
  const auto registry = AEPluginRegistry::sharedInstance();
  // Uploaded audio and video go to the player whatever their URL looks like.
  const bool uploadedAV = std::dynamic_pointer_cast<EDMaterialAV>(material) && material->isInstructorUploadedItem();
  const AEPluginPtr plugin =
      uploadedAV ? registry->pluginForAssetType(aeAVPluginAssetType()) : registry->pluginForURL(url);
  return EDAECommunicator_viewer(plugin, url, made);
}

QVariantMap EDAECommunicator::playerOptionsForTeacherMaterial(const std::shared_ptr<LMRMaterial> &material,
                                                              const QVariantMap &options) {
  if (!material) return {};
  const auto course = LMRQXSession::currentCourse();
  QVariantMap made;
  made.insert(QStringLiteral("isVideo"), material->isVideo());
  if (!material->name().isEmpty()) made.insert(QStringLiteral("title"), material->name());
  made.insert(QStringLiteral("artist"),
              material->artistName().isNull() ? QString(QLatin1String("")) : material->artistName());
  made.insert(QStringLiteral("album"),
              course && !course->longName().isNull() ? course->longName() : QString(QLatin1String("")));
  if (!material->externalId().isEmpty()) made.insert(QStringLiteral("assetID"), material->externalId());
  made.insert(QStringLiteral("isLegacy"), false);
  made.insert(QStringLiteral("material"), QVariant::fromValue<LMRModelObjectPtr>(material));
  EDAECommunicator_putTimes(made, options, material->startMarker().toDouble());
  if (!material->isAudio()) return made;

  const QString cover = course ? course->coverArtUrl() : QString();
  if (!cover.isEmpty() && LMRImageUtils::isImageForURLCached(cover)) {
    if (const auto image = EDAECommunicator_atScreenScale(LMRImageUtils::imageForKey(cover))) {
      made.insert(QStringLiteral("artwork"), QVariant::fromValue(image));
      return made;
    }
  }
  if (const auto missing = EDAECommunicator_missingArtwork())
    made.insert(QStringLiteral("artwork"), QVariant::fromValue(missing));
  if (cover.isEmpty()) return made;
  // The fetch fills the cache for the next opening; a picture that comes before the options are
  // handed over takes the bundle picture's place.
  struct Pending {
    std::mutex mutex;
    bool handedOver = false;
    UIImagePtr image;
  };
  const auto pending = std::make_shared<Pending>();
  LMRImageUtils::imageForURL(cover, [pending](const UIImagePtr &image) {
    std::lock_guard lock(pending->mutex);
    if (!pending->handedOver)
      pending->image = image ? EDAECommunicator_atScreenScale(image) : EDAECommunicator_missingArtwork();
  });
  std::lock_guard lock(pending->mutex);
  pending->handedOver = true;
  if (pending->image) made.insert(QStringLiteral("artwork"), QVariant::fromValue(pending->image));
  return made;
}

EDAVViewControllerPtr EDAECommunicator::viewControllerForTeacherMaterial(const std::shared_ptr<LMRMaterial> &material,
                                                                         const QVariantMap &options) {
  if (!material) return nullptr;
  const NSURL url = material->streamURL();
  const QVariantMap made = playerOptionsForTeacherMaterial(material, options);
  return EDAECommunicator_viewer(AEPluginRegistry::sharedInstance()->pluginForURL(url), url, made);
}
