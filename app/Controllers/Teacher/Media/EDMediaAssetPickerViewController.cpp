#include "Controllers/Teacher/Media/EDMediaAssetPickerViewController.h"

#include "Controllers/Teacher/Media/EDMediaCropViewController.h"
#include "Controllers/Teacher/Media/EDMediaPickerController.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "Foundation/dispatch.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "UIKit/UIColor.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"

#include "CoreGraphics/CGColor.h"

#include <cmath>

// Read by the accessibility overlays: the grid's assets, in the grid's order.
NS_READABLE_KEYS(EDMediaAssetPickerViewController, {"assets", [](const EDMediaAssetPickerViewController &o) {
                   QVariantList list;
                   for (const ALAssetPtr &asset : o.assets())
                     list.append(QVariant::fromValue(asset));
                   return list;
                 }});

EDMediaAssetPickerCell::EDMediaAssetPickerCell(const CGRect &frame)
    : UICollectionViewCell(frame), m_assetType(ALAssetTypeUnknown) {
  m_imageView = std::make_shared<UIImageView>(frame);
  m_gradientImageView = std::make_shared<UIImageView>(frame);
  m_gradientLayer = std::make_shared<CAGradientLayer>();
  m_gradientLayer->setColors({CGColorCreateGenericRGB(0, 0, 0, 0), CGColorCreateGenericRGB(0, 0, 0, 0.05),
                              CGColorCreateGenericRGB(0, 0, 0, 0.8)});
  m_gradientLayer->setLocations({0.77, 0.79, 1.0});
  m_gradientLayer->setFrame(CGRect{CGPointZero, frame.size});
  m_videoIndicator = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("glyph_videocam_wht")));
  m_videoIndicator->setHidden(true);
}

void EDMediaAssetPickerCell::installSubviews() {
  // Once the cell is shared: the views it holds point back at it.
  if (m_installed) return;
  m_installed = true;
  // An overlay call site: the cell's views are its initialiser's work, put in place on first use.
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("initWithFrame:"), [this] {
    m_gradientImageView->layer()->addSublayer(m_gradientLayer);
    contentView()->addSubview(m_videoIndicator);
    setBackgroundView(m_assetType == ALAssetTypeVideo ? m_gradientImageView : m_imageView);
  });
}

void EDMediaAssetPickerCell::setAssetType(const QString &type) {
  installSubviews();
  if (type != m_assetType) {
    m_assetType = type;
    const bool video = type == ALAssetTypeVideo;
    m_videoIndicator->setHidden(!video);
    setBackgroundView(video ? m_gradientImageView : m_imageView);
  }
  setNeedsDisplay();
}

void EDMediaAssetPickerCell::setImage(const UIImagePtr &image) {
  installSubviews();
  m_imageView->setImage(image);
  m_gradientImageView->setImage(image);
  setNeedsLayout();
}

void EDMediaAssetPickerCell::setFrame(const CGRect &frame) {
  UICollectionViewCell::setFrame(frame);
  if (m_gradientLayer) m_gradientLayer->setFrame(CGRect{CGPointZero, frame.size});
}

void EDMediaAssetPickerCell::layoutSubviews() {
  installSubviews();
  UICollectionViewCell::layoutSubviews();
  const UIImagePtr glyph = m_videoIndicator->image();
  const CGSize size = glyph ? glyph->size() : CGSizeZero;
  m_videoIndicator->setFrame(
      EDRectPixelAlignedOrigin(CGRectMake(5, bounds().size.height - 5 - size.height, size.width, size.height)));
}

namespace {

std::shared_ptr<UICollectionViewFlowLayout> EDMediaAssetPicker_layout() {
  auto layout = std::make_shared<UICollectionViewFlowLayout>();
  layout->setScrollDirection(UICollectionViewScrollDirectionVertical);
  layout->setMinimumLineSpacing(EDMediaAssetPickerViewController::kSpacing);
  layout->setMinimumInteritemSpacing(EDMediaAssetPickerViewController::kSpacing);
  layout->setSectionInset(UIEdgeInsetsMake(8, 0, 8, 0));
  layout->setItemSize(CGSizeMake(80, 80));
  return layout;
}

} // namespace

EDMediaAssetPickerViewController::EDMediaAssetPickerViewController(const ALAssetsGroupPtr &assetsGroup)
    : UICollectionViewController(EDMediaAssetPicker_layout()), m_assetsGroup(assetsGroup) {}

void EDMediaAssetPickerViewController::viewDidLoad() {
  UICollectionViewController::viewDidLoad();
  const auto grid = collectionView();
  grid->setBackgroundColor(UIColor::whiteColor());
  grid->setAlwaysBounceVertical(true);
  grid->registerClassForCellWithReuseIdentifier<EDMediaAssetPickerCell>(EDMediaAssetPickerCell::kReuseIdentifier);
  navigationItem()->setTitle(m_assetsGroup ? m_assetsGroup->valueForProperty(ALAssetsGroupPropertyName).toString()
                                           : QString());
  loadAssets();
}

void EDMediaAssetPickerViewController::loadAssets() {
  if (m_loadQueued) return;
  m_loadQueued = true;
  const std::weak_ptr<EDMediaAssetPickerViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    const auto grid = weak.lock();
    if (!grid || !grid->m_assetsGroup) return;
    std::vector<ALAssetPtr> assets;
    grid->m_assetsGroup->enumerateAssetsUsingBlock([&](const ALAssetPtr &asset, long, bool *) {
      if (asset) assets.push_back(asset);
    });
    grid->m_assets = std::move(assets);
    grid->collectionView()->reloadData();
  });
}

void EDMediaAssetPickerViewController::viewWillAppear(bool animated) {
  UICollectionViewController::viewWillAppear(animated);
  const CGFloat width = view()->bounds().size.width;
  if (width <= 0) return;
  const CGFloat side = std::floor((width - (kColumns - 1) * kSpacing) / kColumns);
  std::static_pointer_cast<UICollectionViewFlowLayout>(collectionViewLayout())->setItemSize(CGSizeMake(side, side));
  collectionView()->reloadData();
}

NSInteger EDMediaAssetPickerViewController::numberOfItemsInSection(const UICollectionViewPtr &, NSInteger) {
  return NSInteger(m_assets.size());
}

UICollectionViewCellPtr EDMediaAssetPickerViewController::cellForItemAtIndexPath(const UICollectionViewPtr &collectionView,
                                                                                 const NSIndexPath &indexPath) {
  auto cell = std::static_pointer_cast<EDMediaAssetPickerCell>(collectionView->dequeueReusableCellWithReuseIdentifierForIndexPath(
      EDMediaAssetPickerCell::kReuseIdentifier, indexPath));
  const ALAssetPtr &asset = m_assets.at(size_t(indexPath.row()));
  cell->setImage(asset->thumbnail());
  cell->setAssetType(asset->valueForProperty(ALAssetPropertyType).toString());
  return cell;
}

void EDMediaAssetPickerViewController::didSelectItemAtIndexPath(const UICollectionViewPtr &, const NSIndexPath &indexPath) {
  chooseAssetAtIndex(indexPath.row());
}

void EDMediaAssetPickerViewController::chooseAssetAtIndex(NSInteger index) {
  const ALAssetPtr asset = index >= 0 && size_t(index) < m_assets.size() ? m_assets.at(size_t(index)) : nullptr;
  if (!asset || !asset->defaultRepresentation()) {
    EDMediaPickerController::showNotDownloadedAlert();
    return;
  }
  const QString type = asset->valueForProperty(ALAssetPropertyType).toString();
  if (type == ALAssetTypePhoto)
    choosePhoto(asset);
  else if (type == ALAssetTypeVideo)
    chooseVideo(asset);
}

void EDMediaAssetPickerViewController::choosePhoto(const ALAssetPtr &asset) {
  const auto picker = mediaPickerController();
  if (!picker) return;
  const ALAssetRepresentationPtr representation = asset->defaultRepresentation();
  // The stored size decides before anything is decoded: a huge photo is refused, not decoded.
  const QSize pixels = representation->dimensions();
  if (pixels.isValid() && double(pixels.width()) * double(pixels.height()) > EDMediaPickerController::kMaximumPhotoPixels) {
    EDMediaPickerController::showPhotoTooLargeAlert();
    return;
  }
  const CGImageRef bitmap = representation->fullResolutionImage();
  if (!bitmap) {
    EDMediaPickerController::showNotDownloadedAlert();
    return;
  }
  const UIImagePtr image =
      UIImage::imageWithCGImage(bitmap, UIScreen::mainScreen()->scale(), representation->orientation());
  if (picker->isTooSmall(image)) {
    picker->showTooSmallAlert();
    return;
  }
  if (picker->shouldCrop()) {
    auto crop = std::make_shared<EDMediaCropViewController>(image);
    crop->setMediaPickerController(picker);
    picker->pushViewControllerAnimated(crop, true);
    return;
  }
  picker->finishWithInfo({{EDMediaPickerControllerMediaType, ALAssetTypePhoto},
                          {EDMediaPickerControllerOriginalImage, QVariant::fromValue(image)}});
}

void EDMediaAssetPickerViewController::chooseVideo(const ALAssetPtr &asset) {
  const auto picker = mediaPickerController();
  if (!picker || !picker->pickerDelegate()) return;
  const ALAssetRepresentationPtr representation = asset->defaultRepresentation();
  const quint64 limit = picker->maximumVideoFileSize();
  if (limit != 0 && representation->size() >= 0 && quint64(representation->size()) > limit) {
    picker->showVideoTooLargeAlert();
    return;
  }
  const UIImagePtr thumbnail = asset->thumbnail();
  picker->finishWithInfo(
      {{EDMediaPickerControllerMediaType, ALAssetTypeVideo},
       {EDMediaPickerControllerMediaURL, QVariant::fromValue(representation->url())},
       {EDMediaPickerControllerAssetURL, asset->valueForProperty(ALAssetPropertyAssetURL)},
       {EDMediaPickerControllerThumbnail, thumbnail ? QVariant::fromValue(thumbnail) : NSNull::null()},
       {EDMediaPickerControllerDuration, asset->valueForProperty(ALAssetPropertyDuration)}});
}
