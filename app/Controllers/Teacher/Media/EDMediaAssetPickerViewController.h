#pragma once
// One album of the picker as a grid of thumbnails, four to a row; a video's cell carries a mark on
// a darkened foot. Choosing checks the photo's size or the video's file size, then crops, or hands
// the result to the picker's delegate.

#include "AssetsLibrary/ALAssetsGroup.h"
#include "QuartzCore/CAGradientLayer.h"
#include "UIKit/UICollectionViewCell.h"
#include "UIKit/UICollectionViewController.h"
#include "UIKit/UIImageView.h"

#include <memory>
#include <vector>

class EDMediaPickerController;

class EDMediaAssetPickerCell : public UICollectionViewCell {
public:
  static inline const QString kReuseIdentifier = QStringLiteral("EDMediaAssetPickerCell");
  explicit EDMediaAssetPickerCell(const CGRect &frame = CGRectZero);

  const QString &assetType() const { return m_assetType; }
  // A video shows the mark over the darkened thumbnail.
  void setAssetType(const QString &type);
  UIImagePtr image() const { return m_imageView->image(); }
  void setImage(const UIImagePtr &image);
  const UIImageViewPtr &imageView() const { return m_imageView; }
  const UIImageViewPtr &gradientImageView() const { return m_gradientImageView; }
  const UIImageViewPtr &videoIndicator() const { return m_videoIndicator; }
  const std::shared_ptr<CAGradientLayer> &gradientLayer() const { return m_gradientLayer; }

  void setFrame(const CGRect &frame) override;
  void layoutSubviews() override;

private:
  void installSubviews();

  bool m_installed = false;
  QString m_assetType;
  UIImageViewPtr m_imageView;
  UIImageViewPtr m_gradientImageView;
  UIImageViewPtr m_videoIndicator;
  std::shared_ptr<CAGradientLayer> m_gradientLayer;
};

class EDMediaAssetPickerViewController : public UICollectionViewController {
public:
  static constexpr CGFloat kSpacing = 1;
  static constexpr int kColumns = 4;

  // The album's assets are read once, soon after.
  explicit EDMediaAssetPickerViewController(const ALAssetsGroupPtr &assetsGroup);

  std::shared_ptr<EDMediaPickerController> mediaPickerController() const { return m_picker.lock(); }
  void setMediaPickerController(const std::shared_ptr<EDMediaPickerController> &picker) { m_picker = picker; }
  const ALAssetsGroupPtr &assetsGroup() const { return m_assetsGroup; }
  const std::vector<ALAssetPtr> &assets() const { return m_assets; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  NSInteger numberOfItemsInSection(const UICollectionViewPtr &collectionView, NSInteger section) override;
  UICollectionViewCellPtr cellForItemAtIndexPath(const UICollectionViewPtr &collectionView,
                                                 const NSIndexPath &indexPath) override;
  void didSelectItemAtIndexPath(const UICollectionViewPtr &collectionView, const NSIndexPath &indexPath) override;
  // Choosing the asset at the index, as a tap does.
  void chooseAssetAtIndex(NSInteger index);

private:
  std::shared_ptr<EDMediaAssetPickerViewController> self() {
    return std::static_pointer_cast<EDMediaAssetPickerViewController>(shared_from_this());
  }
  void loadAssets();
  void choosePhoto(const ALAssetPtr &asset);
  void chooseVideo(const ALAssetPtr &asset);

  std::weak_ptr<EDMediaPickerController> m_picker;
  ALAssetsGroupPtr m_assetsGroup;
  std::vector<ALAssetPtr> m_assets;
  bool m_loadQueued = false;
};
