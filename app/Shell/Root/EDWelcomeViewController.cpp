#include "Shell/Root/EDWelcomeViewController.h"

#include "Device/QVDevice.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDUtil.h"
#include "QuartzCore/CAGradientLayer.h"
#include "Shell/Views/EDLabel.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

#include <cmath>

const QString kEDDismissWelcomeViewControllerNotification = QStringLiteral("dismissWelcomeViewControllerNotification");
const QString kEDWelcomeScreenVersionKey = QStringLiteral("EDWelcomeScreenVersion");

namespace {

const QString kEDWelcomeCellIdentifier = QStringLiteral("EDWelcomeCollectionViewCell");

// The device classes the metrics are chosen by, tested in this order: a pad screen also counts
// as at least 414 points wide.
bool EDWelcome_isPad() { return QVDeviceIsPadIdiom(); }
bool EDWelcome_isWide() { return EDWelcome_isPad() || QVScreenWidthAtLeast414(); }
bool EDWelcome_isMedium() { return QVScreenWidthFrom375To414(); }
bool EDWelcome_isTall() { return QVScreenIsTallPhone(); }

// The thin system font; the platform's thin face of the system family.
UIFontPtr EDWelcomeViewController_thinSystemFont(CGFloat size) {
  if (UIFontPtr thin = UIFont::fontWithName(QStringLiteral("HelveticaNeue-Thin"), size)) return thin;
  return UIFont::systemFontOfSize(size);
}

struct EDWelcomeTile {
  const char *image;
  const char *title;
  const char *subtitle;
};

constexpr EDWelcomeTile kEDWelcomeTiles[] = {
    {"icon_moviebook.png", "Browse Collections",
     "Explore free lectures, videos, audio recordings, and other materials from leading universities, schools, and "
     "institutions."},
    {"icon_courses.png", "Take Courses",
     "Enroll in free, structured courses by esteemed educators from around the world."},
    {"icon_buildcourses.png", "Instructors: Build Courses",
     "Link to any materials from Corvane or upload your own, host discussions with students, and post assignments."},
};

} // namespace

// MARK: - Tiles

EDWelcomeCollectionViewCell::EDWelcomeCollectionViewCell(const CGRect &frame) : UICollectionViewCell(frame) {}

const std::shared_ptr<UIImageView> &EDWelcomeCollectionViewCell::image() {
  if (!m_image) {
    m_image = std::make_shared<UIImageView>();
    m_image->setContentMode(UIViewContentModeScaleAspectFit);
    contentView()->addSubview(m_image);
  }
  return m_image;
}

const std::shared_ptr<UILabel> &EDWelcomeCollectionViewCell::titleLabel() {
  if (!m_titleLabel) {
    m_titleLabel = std::make_shared<UILabel>();
    m_titleLabel->setNumberOfLines(1);
    m_titleLabel->setTextColor(UIColor::whiteColor());
    m_titleLabel->setFont(UIFont::systemFontOfSize(titleFontSize()));
    contentView()->addSubview(m_titleLabel);
  }
  return m_titleLabel;
}

const std::shared_ptr<UILabel> &EDWelcomeCollectionViewCell::subtitleLabel() {
  if (!m_subtitleLabel) {
    m_subtitleLabel = std::make_shared<UILabel>();
    m_subtitleLabel->setNumberOfLines(0);
    m_subtitleLabel->setTextColor(subtitleFontColor());
    m_subtitleLabel->setFont(UIFont::systemFontOfSize(subtitleFontSize()));
    contentView()->addSubview(m_subtitleLabel);
  }
  return m_subtitleLabel;
}

void EDWelcomeCollectionViewCell::layoutSubviews() {
  UICollectionViewCell::layoutSubviews();
  image(), titleLabel(), subtitleLabel();
  const CGFloat imageWidth = 70;
  const CGSize imageSize = m_image->sizeThatFits(CGSizeMake(imageWidth, CGFLOAT_MAX));
  // As high as the picture needs at that width.
  const CGFloat imageHeight =
      imageSize.width > 0 ? std::round(imageWidth * imageSize.height / imageSize.width) : 0;
  m_image->setFrame(CGRectMake(imageLeftMargin(), imageTopMargin(), imageWidth, imageHeight));

  const CGFloat x = CGRectGetMaxX(m_image->frame()) + imageRightMargin();
  const CGFloat width = std::max<CGFloat>(0, bounds().size.width - x);
  const CGSize titleSize = m_titleLabel->sizeThatFits(CGSizeMake(width, CGFLOAT_MAX));
  m_titleLabel->setFrame(CGRectMake(x, 0, width, titleSize.height));
  const CGSize subtitleSize = m_subtitleLabel->sizeThatFits(CGSizeMake(width, CGFLOAT_MAX));
  m_subtitleLabel->setFrame(CGRectMake(x, CGRectGetMaxY(m_titleLabel->frame()) + 2, width, subtitleSize.height));
}

UIEdgeInsets EDWelcomeCollectionViewCell::sectionInsets() {
  CGFloat side = 35;
  if (EDWelcome_isPad()) side = 30;
  else if (EDWelcome_isWide()) side = 20;
  else if (EDWelcome_isMedium()) side = 15;
  return UIEdgeInsetsMake(0, side, 0, side);
}
CGFloat EDWelcomeCollectionViewCell::imageTopMargin() { return EDWelcome_isPad() ? 6 : 4; }
CGFloat EDWelcomeCollectionViewCell::imageLeftMargin() { return EDWelcome_isPad() ? 10 : 0; }
CGFloat EDWelcomeCollectionViewCell::imageRightMargin() {
  if (EDWelcome_isPad()) return 18;
  return EDWelcome_isWide() || EDWelcome_isMedium() ? 10 : 8;
}
CGFloat EDWelcomeCollectionViewCell::titleFontSize() {
  if (EDWelcome_isPad()) return 28;
  return EDWelcome_isWide() || EDWelcome_isMedium() ? 24 : 21;
}
CGFloat EDWelcomeCollectionViewCell::subtitleFontSize() {
  if (EDWelcome_isPad()) return 16;
  return EDWelcome_isWide() || EDWelcome_isMedium() ? 17 : 14;
}
UIColorPtr EDWelcomeCollectionViewCell::subtitleFontColor() {
  return UIColor::colorWithWhite(1, EDWelcome_isPad() ? 0.7 : 0.8);
}
CGFloat EDWelcomeCollectionViewCell::height() {
  if (EDWelcome_isPad()) return 110;
  return EDWelcome_isWide() || EDWelcome_isMedium() ? 120 : 90;
}
CGFloat EDWelcomeCollectionViewCell::width() {
  if (EDWelcome_isPad()) return 490;
  if (EDWelcome_isWide()) return 370;
  if (EDWelcome_isMedium()) return 340;
  return 290;
}
CGFloat EDWelcomeCollectionViewCell::interitemSpacing() { return 0; }
CGFloat EDWelcomeCollectionViewCell::minimumLineSpacing() {
  if (EDWelcome_isPad()) return 22;
  return EDWelcome_isTall() ? 40 : 30;
}

// MARK: - The page

EDWelcomeViewController::EDWelcomeViewController() {
  setModalPresentationStyle(QVDeviceIsPadIdiom() ? UIModalPresentationFormSheet : UIModalPresentationFullScreen);
}

bool EDWelcomeViewController::shouldShowWelcomeScreen() {
  return NSUserDefaults::standardUserDefaults()->integerForKey(kEDWelcomeScreenVersionKey) != 1;
}

void EDWelcomeViewController::markWelcomeScreenAsShown() {
  const auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setInteger(1, kEDWelcomeScreenVersionKey);
  if (!defaults->synchronize()) NSLog(QStringLiteral("Welcome screen: the shown mark could not be written to disk"));
}

bool EDWelcomeViewController::presentWelcomeScreenIfNeededFromViewController(const UIViewControllerPtr &controller) {
  if (!controller || !shouldShowWelcomeScreen()) return false;
  markWelcomeScreenAsShown();
  controller->presentViewControllerAnimatedCompletion(std::make_shared<EDWelcomeViewController>(), true);
  return true;
}

void EDWelcomeViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  const UIViewPtr &page = view();

  m_backgroundGradient = std::make_shared<CAGradientLayer>();
  m_backgroundGradient->setColors({UIColor::colorWithRed(67 / 255.0, 81 / 255.0, 136 / 255.0, 1)->CGColor(),
                                   UIColor::colorWithRed(91 / 255.0, 112 / 255.0, 167 / 255.0, 1)->CGColor(),
                                   UIColor::colorWithRed(115 / 255.0, 143 / 255.0, 198 / 255.0, 1)->CGColor()});
  m_backgroundGradient->setLocations({0, 0.6, 1});
  m_backgroundGradient->setStartPoint(CGPointMake(0.4, -0.05));
  m_backgroundGradient->setEndPoint(CGPointMake(0.6, 1.2));
  page->layer()->addSublayer(m_backgroundGradient);

  m_titleLabel = std::make_shared<EDLabel>();
  m_titleLabel->setText(NSLocalizedString(QStringLiteral("Welcome to Lumora")));
  m_titleLabel->setFont(titleFont());
  m_titleLabel->setTextAlignment(NSTextAlignmentCenter);
  m_titleLabel->setTextColor(UIColor::whiteColor());
  m_titleLabel->setLineBreakMode(NSLineBreakByWordWrapping);
  m_titleLabel->setEdgeInsets(titleEdgeInsets());
  if (QVDeviceIsPadIdiom()) {
    m_titleLabel->setNumberOfLines(1);
    m_titleLabel->setAdjustsFontSizeToFitWidth(true);
  } else {
    m_titleLabel->setNumberOfLines(0);
  }
  page->addSubview(m_titleLabel);

  auto layout = std::make_shared<UICollectionViewFlowLayout>();
  layout->setItemSize(CGSizeMake(EDWelcomeCollectionViewCell::width(), EDWelcomeCollectionViewCell::height()));
  layout->setMinimumInteritemSpacing(EDWelcomeCollectionViewCell::interitemSpacing());
  layout->setMinimumLineSpacing(EDWelcomeCollectionViewCell::minimumLineSpacing());
  layout->setSectionInset(EDWelcomeCollectionViewCell::sectionInsets());
  m_collectionView = std::make_shared<UICollectionView>(CGRectZero, layout);
  m_collectionView->registerClassForCellWithReuseIdentifier<EDWelcomeCollectionViewCell>(kEDWelcomeCellIdentifier);
  const auto self = std::dynamic_pointer_cast<EDWelcomeViewController>(shared_from_this());
  m_collectionView->setDelegate(std::static_pointer_cast<UICollectionViewDelegate>(self));
  m_collectionView->setDataSource(std::static_pointer_cast<UICollectionViewDataSource>(self));
  m_collectionView->setBackgroundColor(nullptr);
  page->addSubview(m_collectionView);

  m_getStartedButton = UIButton::buttonWithType(UIButtonTypeCustom);
  m_getStartedButton->setTitleForState(NSLocalizedString(QStringLiteral("Get Started")), UIControlStateNormal);
  m_getStartedButton->setTitleColorForState(UIColor::whiteColor(), UIControlStateNormal);
  m_getStartedButton->titleLabel()->setFont(getStartedFont());
  m_getStartedButton->addTargetActionForControlEvents(self, QStringLiteral("getStartedButtonTapped:"),
                                                      &EDWelcomeViewController::getStartedButtonTapped,
                                                      UIControlEventTouchUpInside);
  m_getStartedBackground = CALayer::layer();
  m_getStartedBackground->setBackgroundColor(UIColor::whiteColor()->CGColor());
  m_getStartedBackground->setOpacity(0.28f);
  m_getStartedButton->layer()->insertSublayerAtIndex(m_getStartedBackground, 0);
  page->addSubview(m_getStartedButton);
}

void EDWelcomeViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  const CGRect b = view()->bounds();
  const CGFloat w = b.size.width, h = b.size.height, buttonHeight = getStartedHeight();
  m_backgroundGradient->setFrame(b);

  const UIEdgeInsets insets = titleEdgeInsets();
  const CGSize titleSize = m_titleLabel->sizeThatFits(CGSizeMake(w - insets.left - insets.right, CGFLOAT_MAX));
  m_titleLabel->setFrame(CGRectMake(0, titleLabelTop(), w, titleSize.height));
  m_collectionView->setFrame(
      CGRectMake(0, CGRectGetMaxY(m_titleLabel->frame()) + collectionViewOffest(), w, h - buttonHeight));
  m_getStartedButton->setFrame(CGRectMake(0, h - buttonHeight, w, buttonHeight));
  m_getStartedBackground->setFrame(m_getStartedButton->bounds());
}

NSInteger EDWelcomeViewController::numberOfSectionsInCollectionView(const UICollectionViewPtr &) { return 1; }

NSInteger EDWelcomeViewController::numberOfItemsInSection(const UICollectionViewPtr &, NSInteger) {
  return EDUtil::teacherFeaturesSupported() ? 3 : 2;
}

UICollectionViewCellPtr EDWelcomeViewController::cellForItemAtIndexPath(const UICollectionViewPtr &collectionView,
                                                                        const NSIndexPath &indexPath) {
  const auto cell = std::static_pointer_cast<EDWelcomeCollectionViewCell>(
      collectionView->dequeueReusableCellWithReuseIdentifierForIndexPath(kEDWelcomeCellIdentifier, indexPath));
  const NSInteger item = std::clamp<NSInteger>(indexPath.item(), 0, 2);
  const EDWelcomeTile &tile = kEDWelcomeTiles[item];
  cell->image()->setImage(UIImage::imageNamed(QString::fromLatin1(tile.image)));
  cell->titleLabel()->setText(NSLocalizedString(QString::fromLatin1(tile.title)));
  cell->subtitleLabel()->setText(NSLocalizedString(QString::fromLatin1(tile.subtitle)));
  cell->setNeedsLayout();
  return cell;
}

void EDWelcomeViewController::getStartedButtonTapped(const std::shared_ptr<UIButton> &) {
  NSNotificationCenter::defaultCenter()->postNotificationName(kEDDismissWelcomeViewControllerNotification,
                                                              shared_from_this());
  if (const auto presenting = presentingViewController()) presenting->dismissViewControllerAnimatedCompletion(true);
}

NSUInteger EDWelcomeViewController::supportedInterfaceOrientations() const {
  return QVDeviceIsPadIdiom() ? NSUInteger(UIInterfaceOrientationMaskAll) : NSUInteger(UIInterfaceOrientationMaskPortrait);
}

UIFontPtr EDWelcomeViewController::titleFont() {
  return EDWelcomeViewController_thinSystemFont(EDWelcome_isWide() || EDWelcome_isMedium() ? 48 : 40);
}
UIEdgeInsets EDWelcomeViewController::titleEdgeInsets() {
  CGFloat side = 15;
  if (EDWelcome_isWide()) side = 40;
  else if (EDWelcome_isMedium()) side = 30;
  return UIEdgeInsetsMake(0, side, 0, side);
}
CGFloat EDWelcomeViewController::titleLabelTop() {
  if (EDWelcome_isPad()) return 33;
  if (EDWelcome_isWide()) return 88;
  if (EDWelcome_isMedium()) return 68;
  return EDWelcome_isTall() ? 64 : 46;
}
CGFloat EDWelcomeViewController::collectionViewOffest() {
  if (EDWelcome_isPad()) return 45;
  if (EDWelcome_isWide()) return 76;
  if (EDWelcome_isMedium()) return 54;
  return EDWelcome_isTall() ? 46 : 26;
}
UIFontPtr EDWelcomeViewController::getStartedFont() {
  if (EDWelcome_isPad()) return UIFont::systemFontOfSize(28);
  return UIFont::systemFontOfSize(EDWelcome_isWide() || EDWelcome_isMedium() ? 32 : 24);
}
CGFloat EDWelcomeViewController::getStartedHeight() {
  if (EDWelcome_isPad()) return 84;
  if (EDWelcome_isWide()) return 120;
  if (EDWelcome_isMedium()) return 96;
  return EDWelcome_isTall() ? 70 : 62;
}
