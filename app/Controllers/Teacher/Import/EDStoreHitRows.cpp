#include "Controllers/Teacher/Import/EDStoreHitRows.h"

#include "Controllers/Teacher/Import/EDStoreRatingStars.h"
#include "Controllers/Teacher/Import/EDTeacherAddMaterialDelegate.h"
#include "Library/EDUtil.h"
#include "Network/LMRQXSession.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRMaterialService.h"
#include "Teacher/LMRURLPreview.h"

#include "Views/UIImage+QVAdditions.h"

#include "Foundation/NSLocalizedString.h"
#include "Runtime/QVRegisteredHook.h"

namespace {
constexpr NSInteger kEDStoreHitConflict = 409;

QString EDStoreHit_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

QVRegisteredHook<std::shared_ptr<EDStoreHitCell>(const QString &)> &EDStoreHit_cellHook() {
  static QVRegisteredHook<std::shared_ptr<EDStoreHitCell>(const QString &)> hook(
      QStringLiteral("Store lists: no store row registered; the hits show empty rows"));
  return hook;
}

QVRegisteredHook<std::shared_ptr<void>(std::uint64_t, const UIViewControllerPtr &)> &EDStoreHit_sheetHook() {
  static QVRegisteredHook<std::shared_ptr<void>(std::uint64_t, const UIViewControllerPtr &)> hook(
      QStringLiteral("Store lists: no material viewer registered; View in store does nothing"));
  return hook;
}
} // namespace

void EDStoreHitCell::setMaker(Maker maker) { EDStoreHit_cellHook().set(std::move(maker)); }

std::shared_ptr<EDStoreHitCell> EDStoreHitCell::make(const QString &reuseIdentifier) {
  const auto maker = EDStoreHit_cellHook().get();
  return maker ? maker(reuseIdentifier) : nullptr;
}

namespace EDStoreHitRows {

bool lookupMaterialByID(const QList<LMRMaterialPtr> &teacherMaterials, const QString &identifier) {
  return std::any_of(teacherMaterials.begin(), teacherMaterials.end(),
                     [&](const LMRMaterialPtr &m) { return m && m->contentReference() == identifier; });
}

EDStoreHitRow rowForHit(const EDStoreSearchMaterialMetadataPtr &hit, const EDStoreSearchMaterialPtr &group,
                        const QList<LMRMaterialPtr> &teacherMaterials) {
  EDStoreHitRow row;
  if (!hit) return row;
  const quint64 identifier = hit->tarvidID().toULongLong();
  // The teacher API keeps a store material's item identifier, in decimal, as its content reference.
  if (identifier != 0 && lookupMaterialByID(teacherMaterials, QString::number(identifier))) hit->setIsAdded(true);
  row.title = hit->name();
  row.subtitle = hit->artistName();
  row.viewInStore = identifier != 0 ? EDStoreHit_text("View in store") : QString();
  row.price = hit->isFree() ? EDStoreHit_text("FREE") : hit->priceFormatted();
  row.isAddedToCourse = hit->isAdded();
  row.thumbnail = hit->defaultThumbnail();
  if (hit->containsStoreRatings()) {
    row.isShowingRating = true;
    const float rating = EDStoreSearchMaterialMetadata::floatValue(hit->formattedUserRatingValue());
    if (rating > 0) {
      row.ratingImage = EDStoreRatingStars::cacheWithProperties(EDStoreRatingStars::Small)
                            ->ratingStarsImageForRating(rating / 5.0f);
      row.reviews = EDStoreHit_text("(%@)").replace(QLatin1String("%@"), hit->formattedUserRatingCount());
    } else {
      row.reviews = EDStoreHit_text("No Customer Ratings");
    }
  }
  if (hit->containsCollectionName()) row.size = hit->formattedCollectionName();
  row.isLumoraContent = group && group->isLumoraContent();
  return row;
}

EDStoreHitArtwork artworkForHit(const UIImagePtr &image, const EDStoreSearchMaterialMetadata &hit) {
  EDStoreHitArtwork artwork;
  if (!image) {
    artwork.image = hit.defaultThumbnail();
    return artwork;
  }
  artwork.isDefaultThumbnail = false;
  artwork.image = QV::imageWithSize(image, CGSizeMake(70, 70), true);
  if (hit.isSoftware()) {
    artwork.cornerRadius = 15;
  } else {
    artwork.borderWidth = EDUtil::onePixel();
    artwork.borderColor = UIColor::colorWithWhite(0, 0.25);
  }
  return artwork;
}

void addHit(const EDStoreSearchMaterialMetadataPtr &hit, std::function<void()> failed) {
  auto preview = std::make_shared<LMRURLPreview>();
  preview->setFinalUrl(hit->storeURL());
  preview->setMaterialOrigin(QStringLiteral("store"));
  preview->setDescription(hit->productDescription());
  const auto fail = [failed = std::move(failed)] {
    if (failed) failed();
    EDMaterialImport::post(kEDDidSelectMaterialNotification);
  };
  if (LMRQXSession::currentCourse()) {
    LMRMaterialService().createAndAddMaterialToCourseFromURL(
        preview, hit->productDescription(), [fail](const LMRMaterialPtr &material, const NSErrorPtr &error) {
          if (!error) {
            EDMaterialImport::post(kLMRDidAddMaterialNotification, material);
          } else if (error->code() == kEDStoreHitConflict && material) {
            // The course already has it: the material passed is the one that exists.
            const auto course = LMRQXSession::currentCourse();
            EDMaterialImport::post(course && course->isMaterialInCourseMaterials(material)
                                       ? kEDMaterialAlreadyExistsNotification
                                       : kLMRDidAddMaterialNotification,
                                   material);
          } else {
            fail();
          }
        });
    return;
  }
  LMRMaterialService().createAndAddMaterialToTeacherFromURL(
      preview, hit->productDescription(), [fail](const LMRMaterialPtr &material, const NSErrorPtr &error) {
        if (error)
          fail();
        else
          EDMaterialImport::post(kLMRDidAddMaterialNotification, material);
      });
}

void setStoreSheetPresenter(StoreSheetPresenter presenter) { EDStoreHit_sheetHook().set(std::move(presenter)); }

std::shared_ptr<void> presentStoreSheet(std::uint64_t tarvidID, const UIViewControllerPtr &over) {
  const auto presenter = EDStoreHit_sheetHook().get();
  return presenter ? presenter(tarvidID, over) : nullptr;
}

} // namespace EDStoreHitRows
