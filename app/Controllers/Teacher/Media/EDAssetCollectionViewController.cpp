#include "Controllers/Teacher/Media/EDAssetCollectionViewController.h"

#include "Network/LMRImageUtils.h"
#include "Shell/Views/EDLabel.h"
#include "UIKit/UIColor.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "QuartzCore/CALayer.h"

namespace {

class EDAssetCollectionView_MaterialItem final : public EDAssetCollectionViewItem {
public:
  explicit EDAssetCollectionView_MaterialItem(LMRMaterialPtr material) : m_material(std::move(material)) {}
  QString thumbnailUrl() const override { return m_material->thumbnailUrl(); }
  QString downloadUrl() const override { return m_material->downloadUrl(); }

private:
  LMRMaterialPtr m_material;
};

} // namespace

EDAssetCollectionViewItemPtr EDAssetCollectionViewItem::itemForMaterial(const LMRMaterialPtr &material) {
  return material ? std::make_shared<EDAssetCollectionView_MaterialItem>(material) : nullptr;
}

EDAssetCollectionViewCell::EDAssetCollectionViewCell(const CGRect &frame) : UICollectionViewCell(frame) {
  m_imageView = std::make_shared<UIImageView>(CGRect{CGPointZero, frame.size});
  m_imageView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_imageView->setContentMode(UIViewContentModeScaleAspectFit);
  m_imageView->setClipsToBounds(true);
}

void EDAssetCollectionViewCell::installImageView() {
  // Once the cell is shared: the content view points back at it.
  if (!m_imageView->superview()) contentView()->addSubview(m_imageView);
}

void EDAssetCollectionViewCell::prepareForReuse() {
  UICollectionViewCell::prepareForReuse();
  m_assetId = -1;
  m_imageView->setImage(nullptr);
}

std::shared_ptr<UICollectionViewFlowLayout> EDAssetCollectionViewController::flowLayout() {
  auto layout = std::make_shared<UICollectionViewFlowLayout>();
  layout->setItemSize(CGSizeMake(kItemSide, kItemSide));
  layout->setMinimumInteritemSpacing(1);
  layout->setMinimumLineSpacing(1);
  return layout;
}

EDAssetCollectionViewController::EDAssetCollectionViewController(const std::shared_ptr<UICollectionViewFlowLayout> &layout)
    : UICollectionViewController(layout) {}

void EDAssetCollectionViewController::viewDidLoad() {
  UICollectionViewController::viewDidLoad();
  view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  const auto grid = collectionView();
  grid->registerClassForCellWithReuseIdentifier<EDAssetCollectionViewCell>(kCellIdentifier);
  grid->setBackgroundColor(UIColor::whiteColor());

  auto label = std::make_shared<EDLabel>(CGRect{CGPointZero, view()->bounds().size});
  label->setEdgeInsets(UIEdgeInsetsMake(5, 16, 5, 15));
  label->setTextColor(UIColor::grayColor());
  label->setText(NSLocalizedString(
      QStringLiteral("You have no suitable teacher materials that can be used as a course cover.")));
  label->setNumberOfLines(4);
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_emptyLabel = label;
  grid->setBackgroundView(label);

  // A white strip over the grid's foot, so that rows scroll out under a clean edge.
  const CGRect frame = grid->UIView::frame();
  auto strip = std::make_shared<UIView>(CGRectMake(0, CGRectGetMaxY(frame) - 10, frame.size.width, 10));
  strip->setBackgroundColor(UIColor::whiteColor());
  strip->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  strip->layer()->setZPosition(1000);
  grid->addSubview(strip);
  grid->bringSubviewToFront(strip);
}

void EDAssetCollectionViewController::viewDidAppear(bool animated) {
  UICollectionViewController::viewDidAppear(animated);
  m_emptyLabel->setHidden(!m_data.empty());
}

NSInteger EDAssetCollectionViewController::numberOfItemsInSection(const UICollectionViewPtr &, NSInteger) {
  return NSInteger(m_data.size());
}

UICollectionViewCellPtr EDAssetCollectionViewController::cellForItemAtIndexPath(const UICollectionViewPtr &collectionView,
                                                                                const NSIndexPath &indexPath) {
  auto cell = std::static_pointer_cast<EDAssetCollectionViewCell>(
      collectionView->dequeueReusableCellWithReuseIdentifierForIndexPath(kCellIdentifier, indexPath));
  const int index = int(indexPath.row());
  cell->installImageView();
  cell->setAssetId(index);
  const EDAssetCollectionViewItemPtr &item = m_data.at(size_t(index));
  const std::weak_ptr<EDAssetCollectionViewCell> weak = cell;
  LMRImageUtils::imageForURL(item->thumbnailUrl(), CGSizeMake(kItemSide, kItemSide), [weak, index](const UIImagePtr &image) {
    dispatch_async(dispatch_get_main_queue(), [weak, index, image] {
      const auto cell = weak.lock();
      // A cell reused for another item keeps its own picture.
      if (!cell || cell->assetId() != index) return;
      cell->imageView()->setImage(image);
      cell->setNeedsLayout();
    });
  });
  return cell;
}

void EDAssetCollectionViewController::didSelectItemAtIndexPath(const UICollectionViewPtr &, const NSIndexPath &indexPath) {
  const auto index = indexPath.row();
  if (m_delegate && index >= 0 && size_t(index) < m_data.size()) m_delegate->assetPicked(m_data[size_t(index)], int(index));
}
