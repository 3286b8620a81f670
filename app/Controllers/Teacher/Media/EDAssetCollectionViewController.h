#pragma once
// The course cover picker: the teacher's image materials as a grid of 79-point thumbnails; a tap
// tells the delegate which item was chosen. Fetching the full picture and closing the popover are
// the delegate's.

#include "Teacher/LMRMaterial.h"
#include "UIKit/UICollectionViewCell.h"
#include "UIKit/UICollectionViewController.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

#include <QString>

#include <memory>
#include <vector>

class EDAssetCollectionViewItem;
using EDAssetCollectionViewItemPtr = std::shared_ptr<EDAssetCollectionViewItem>;

// What the grid shows of an item: a small picture's address, and the full picture's.
class EDAssetCollectionViewItem {
public:
  virtual ~EDAssetCollectionViewItem() = default;
  virtual QString thumbnailUrl() const = 0;
  virtual QString downloadUrl() const = 0;
  // A teacher material as an item.
  static EDAssetCollectionViewItemPtr itemForMaterial(const LMRMaterialPtr &material);
};

class EDAssetCollectionViewControllerDelegate {
public:
  virtual ~EDAssetCollectionViewControllerDelegate() = default;
  virtual void assetPicked(const EDAssetCollectionViewItemPtr &item, int dataIndex) = 0;
};

class EDAssetCollectionViewCell : public UICollectionViewCell {
public:
  explicit EDAssetCollectionViewCell(const CGRect &frame = CGRectZero);
  const UIImageViewPtr &imageView() const { return m_imageView; }
  // The index of the grid's data the cell shows; -1 for none.
  int assetId() const { return m_assetId; }
  void setAssetId(int assetId) { m_assetId = assetId; }
  void prepareForReuse() override;
  // Puts the image view into the content view, once.
  void installImageView();

private:
  UIImageViewPtr m_imageView;
  int m_assetId = -1;
};

class EDAssetCollectionViewController : public UICollectionViewController {
public:
  static inline const QString kCellIdentifier = QStringLiteral("assetCellIdentifier");
  static constexpr CGFloat kItemSide = 79;

  // The grid's own layout: 79-point items with 1-point gaps.
  static std::shared_ptr<UICollectionViewFlowLayout> flowLayout();
  explicit EDAssetCollectionViewController(const std::shared_ptr<UICollectionViewFlowLayout> &layout);

  // Held strongly: the opener may keep no other reference.
  const std::shared_ptr<EDAssetCollectionViewControllerDelegate> &delegate() const { return m_delegate; }
  void setDelegate(const std::shared_ptr<EDAssetCollectionViewControllerDelegate> &delegate) { m_delegate = delegate; }
  const std::vector<EDAssetCollectionViewItemPtr> &data() const { return m_data; }
  // Does not reload the grid.
  void setData(const std::vector<EDAssetCollectionViewItemPtr> &data) { m_data = data; }
  const UILabelPtr &emptyLabel() const { return m_emptyLabel; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  NSInteger numberOfItemsInSection(const UICollectionViewPtr &collectionView, NSInteger section) override;
  UICollectionViewCellPtr cellForItemAtIndexPath(const UICollectionViewPtr &collectionView,
                                                 const NSIndexPath &indexPath) override;
  void didSelectItemAtIndexPath(const UICollectionViewPtr &collectionView, const NSIndexPath &indexPath) override;

private:
  std::shared_ptr<EDAssetCollectionViewControllerDelegate> m_delegate;
  std::vector<EDAssetCollectionViewItemPtr> m_data;
  UILabelPtr m_emptyLabel;
};
