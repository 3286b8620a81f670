#pragma once
// The welcome page, shown once per welcome version over the root: a gradient page with a title,
// two or three tiles that say what the application offers, and a "Get Started" button that closes
// it. Its metrics depend on the device class (pad, wide, medium, tall and other phones).

#include "UIKit/UICollectionView.h"
#include "UIKit/UICollectionViewCell.h"
#include "UIKit/UIViewController.h"

#include <memory>

class CAGradientLayer;
class CALayer;
class EDLabel;
class UIButton;
class UIFont;
class UIImageView;
class UILabel;

// Posted (object: the controller) when the user closes the welcome page.
extern const QString kEDDismissWelcomeViewControllerNotification;
// The defaults key of the welcome version; the page is due while it is not 1.
extern const QString kEDWelcomeScreenVersionKey;

class EDWelcomeCollectionViewCell : public UICollectionViewCell {
public:
  explicit EDWelcomeCollectionViewCell(const CGRect &frame = CGRectZero);

  // Made on first use, in the content view.
  const std::shared_ptr<UIImageView> &image();
  const std::shared_ptr<UILabel> &titleLabel();
  const std::shared_ptr<UILabel> &subtitleLabel();
  void layoutSubviews() override;

  static UIEdgeInsets sectionInsets();
  static CGFloat imageTopMargin();
  static CGFloat imageLeftMargin();
  static CGFloat imageRightMargin();
  static CGFloat titleFontSize();
  static CGFloat subtitleFontSize();
  static std::shared_ptr<UIColor> subtitleFontColor();
  static CGFloat height();
  static CGFloat width();
  static CGFloat interitemSpacing();
  static CGFloat minimumLineSpacing();

private:
  std::shared_ptr<UIImageView> m_image;
  std::shared_ptr<UILabel> m_titleLabel;
  std::shared_ptr<UILabel> m_subtitleLabel;
};

class EDWelcomeViewController : public UIViewController,
                                public UICollectionViewDataSource,
                                public UICollectionViewDelegate {
public:
  EDWelcomeViewController();

  static bool shouldShowWelcomeScreen();
  static void markWelcomeScreenAsShown();
  // When due: marks it shown first, then presents a new page animated from the controller; YES.
  static bool presentWelcomeScreenIfNeededFromViewController(const UIViewControllerPtr &controller);

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  NSInteger numberOfSectionsInCollectionView(const UICollectionViewPtr &collectionView) override;
  NSInteger numberOfItemsInSection(const UICollectionViewPtr &collectionView, NSInteger section) override;
  UICollectionViewCellPtr cellForItemAtIndexPath(const UICollectionViewPtr &collectionView,
                                                 const NSIndexPath &indexPath) override;
  void getStartedButtonTapped(const std::shared_ptr<UIButton> &sender);
  NSUInteger supportedInterfaceOrientations() const override;
  bool prefersStatusBarHidden() const override { return true; }

  const std::shared_ptr<EDLabel> &titleLabel() const { return m_titleLabel; }
  const UICollectionViewPtr &collectionView() const { return m_collectionView; }
  const std::shared_ptr<UIButton> &getStartedButton() const { return m_getStartedButton; }

  static std::shared_ptr<UIFont> titleFont();
  static UIEdgeInsets titleEdgeInsets();
  static CGFloat titleLabelTop();
  static CGFloat collectionViewOffest();
  static std::shared_ptr<UIFont> getStartedFont();
  static CGFloat getStartedHeight();

private:
  std::shared_ptr<CAGradientLayer> m_backgroundGradient;
  std::shared_ptr<EDLabel> m_titleLabel;
  UICollectionViewPtr m_collectionView;
  std::shared_ptr<UIButton> m_getStartedButton;
  std::shared_ptr<CALayer> m_getStartedBackground;
};
