#include "Controllers/Teacher/Media/EDMediaCropViewController.h"

#include "AssetsLibrary/ALAsset.h"
#include "Controllers/Teacher/Media/EDMediaPickerController.h"
#include "Shell/Categories/UIImage+EDAdditions.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Controls/EDBackBarButtonItem.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSLocalizedString.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kUseAction = QStringLiteral("useButtonTapped:");
const QString EDMediaCrop_kBackAction = QStringLiteral("backButtonTapped:");
constexpr CGFloat kMargin = 15;

} // namespace

EDMediaCropViewController::EDMediaCropViewController(const UIImagePtr &image)
    : m_originalImage(ED::imageByNormalizingOrientation(image)) {
  setEdgesForExtendedLayout(UIRectEdgeNone);
  m_scrollView = std::make_shared<UIScrollView>();
  m_scrollView->setAutoresizesSubviews(false);
  m_scrollView->setShowsHorizontalScrollIndicator(false);
  m_scrollView->setShowsVerticalScrollIndicator(false);
  m_scrollView->setBouncesZoom(true);
  m_scrollView->setDecelerationRate(UIScrollViewDecelerationRateFast);
  m_imageView = std::make_shared<UIImageView>(image);
  m_scrollView->addSubview(m_imageView);
  resetScrollView();
}

void EDMediaCropViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  // Here, not in the constructor: the title reaches the navigation item, which needs the shared
  // controller.
  setTitle(NSLocalizedString(QStringLiteral("Move and Scale")));
  view()->setBackgroundColor(UIColor::blackColor());
  view()->setAutoresizesSubviews(false);
  m_scrollView->setDelegate(std::weak_ptr<UIScrollViewDelegate>(self()));
  view()->addSubview(m_scrollView);
  if (m_cropRectView) view()->addSubview(m_cropRectView);
}

void EDMediaCropViewController::setMediaPickerController(const std::shared_ptr<EDMediaPickerController> &picker) {
  m_picker = picker;
  const CGFloat scale = UIScreen::mainScreen()->scale();
  const CGSize minimum = picker ? picker->minimumOutputImageSize() : CGSize{300, 300};
  m_cropSize = {minimum.width / scale, minimum.height / scale};
  if (m_cropRectView) m_cropRectView->removeFromSuperview();
  m_cropRectView = std::make_shared<EDMediaCropRectView>(picker && picker->showCircularCrop());
  if (isViewLoaded()) view()->addSubview(m_cropRectView);
}

void EDMediaCropViewController::resetScrollView() {
  m_scrollView->setContentInset(UIEdgeInsetsZero);
  m_scrollView->setMinimumZoomScale(1);
  m_scrollView->setMaximumZoomScale(1);
  m_scrollView->setZoomScale(1);
  m_scrollView->setContentOffset({0, 0});
  const CGSize size = m_originalImage ? m_originalImage->size() : CGSizeZero;
  m_scrollView->setContentSize(size);
  m_imageView->setFrame({{0, 0}, size});
}

void EDMediaCropViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  m_currentBounds = view()->bounds();
  configureForCurrentBounds();
  const auto picker = mediaPickerController();
  const bool alone = navigationController() && navigationController()->viewControllers().size() == 1;
  if (alone && picker && !picker->showBackButton()) {
    navigationItem()->setLeftBarButtonItem(nullptr);
    navigationItem()->setHidesBackButton(true);
  } else {
    navigationItem()->setLeftBarButtonItem(
        std::make_shared<EDBackBarButtonItem>(NSLocalizedString(QStringLiteral("Back")), self(), EDMediaCrop_kBackAction));
  }
  navigationItem()->setRightBarButtonItem(std::make_shared<UIBarButtonItem>(
      NSLocalizedString(QStringLiteral("Use")), UIBarButtonItemStylePlain, self(), kUseAction));
}

void EDMediaCropViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  const CGRect bounds = view()->bounds();
  m_scrollView->setFrame(CGRectMake(0, 0, bounds.size.width, bounds.size.height));
  if (m_cropRectView) m_cropRectView->setFrame(m_scrollView->UIView::frame());
  // Only a new size (a rotation) starts the geometry again.
  if (!CGRectEqualToRect(bounds, m_currentBounds)) {
    m_currentBounds = bounds;
    configureForCurrentBounds();
  }
}

void EDMediaCropViewController::configureForCurrentBounds() {
  resetScrollView();
  const CGFloat W = m_currentBounds.size.width, H = m_currentBounds.size.height;
  const CGFloat cw = m_cropSize.width, ch = m_cropSize.height;
  if (W <= 0 || H <= 0 || cw <= 0 || ch <= 0 || !m_originalImage) return;
  CGRect frame;
  if (H / W > ch / cw) {
    const CGFloat fw = W - 2 * kMargin, fh = fw * ch / cw;
    frame = CGRectMake(kMargin, H / 2 - fh / 2, fw, fh);
  } else {
    const CGFloat fh = H - 2 * kMargin, fw = fh * cw / ch;
    frame = CGRectMake(W / 2 - fw / 2, kMargin, fw, fh);
  }
  m_onScreenCropRect = EDRectPixelAlignedOrigin(frame);
  if (m_cropRectView) {
    m_cropRectView->setFrame(CGRectMake(0, 0, W, H));
    m_cropRectView->setCropRect(m_onScreenCropRect);
  }
  const CGRect f = m_onScreenCropRect;
  m_scrollView->setContentInset(UIEdgeInsetsMake(f.origin.y, f.origin.x, f.origin.y, f.origin.x));

  const CGFloat iw = m_originalImage->size().width, ih = m_originalImage->size().height;
  const CGFloat fw = f.size.width, fh = f.size.height;
  const CGFloat zx = iw <= cw ? fw / iw : fw / cw;
  const CGFloat zy = ih <= ch ? fh / ih : fh / ch;
  const CGFloat maximum = std::min(zx, zy);
  const CGFloat minimum = std::min(std::max(fw / iw, fh / ih), maximum);
  m_scrollView->setMaximumZoomScale(maximum);
  m_scrollView->setMinimumZoomScale(minimum);
  m_scrollView->setZoomScale(minimum);
  m_scrollView->setContentOffset({0, 0});

  // Start where the photo fills the view's longer side, centred on the other.
  CGFloat z;
  CGPoint offset{0, 0};
  if (H / W > ih / iw) {
    z = H / ih;
    const CGFloat e = z * fw / minimum - W;
    if (e > 0) offset = {e / 2, 0};
  } else {
    z = W / iw;
    const CGFloat e = z * fh / minimum - H;
    if (e > 0) offset = {0, e / 2};
  }
  if ((offset.x != 0 || offset.y != 0) && z >= minimum && z <= maximum) {
    m_scrollView->setZoomScale(z);
    m_scrollView->setContentOffset(offset);
  }
  view()->setNeedsLayout();
}

UIViewPtr EDMediaCropViewController::viewForZoomingInScrollView(const UIScrollViewPtr &) { return m_imageView; }

CGRect EDMediaCropViewController::cropRectInPixels() const {
  const CGRect b = m_scrollView->bounds();
  const UIEdgeInsets inset = m_scrollView->contentInset();
  const CGRect framed = CGRectMake(b.origin.x + inset.left, b.origin.y + inset.top,
                                   b.size.width - (inset.left + inset.right), b.size.height - (inset.top + inset.bottom));
  const CGRect points = m_scrollView->convertRectToView(framed, m_imageView);
  const CGFloat scale = m_originalImage->scale();
  return CGRectMake(points.origin.x * scale, points.origin.y * scale, points.size.width * scale,
                    points.size.height * scale);
}

void EDMediaCropViewController::useButtonTapped() {
  const auto picker = mediaPickerController();
  const auto delegate = picker ? picker->pickerDelegate() : nullptr;
  if (!delegate || !m_originalImage) return;
  const CGRect crop = cropRectInPixels();
  const CGImageRef bitmap = m_originalImage->CGImage();
  // Whole pixels, to the nearest, then clipped to the bitmap.
  const CGRect whole = CGRectMake(std::round(crop.origin.x), std::round(crop.origin.y), std::round(crop.size.width),
                                  std::round(crop.size.height));
  const CGRect onBitmap = CGRectIntersection(
      whole, CGRectMake(0, 0, CGFloat(CGImageGetWidth(bitmap)), CGFloat(CGImageGetHeight(bitmap))));
  const UIImagePtr edited = UIImage::imageWithCGImage(CGImageCreateWithImageInRect(bitmap, onBitmap), 1);
  delegate->mediaPickerControllerDidFinishPickingWithInfo(
      picker, {{EDMediaPickerControllerMediaType, ALAssetTypePhoto},
               {EDMediaPickerControllerOriginalImage, QVariant::fromValue(m_originalImage)},
               {EDMediaPickerControllerEditedImage, QVariant::fromValue(edited)},
               {EDMediaPickerControllerCropRect, QVariant::fromValue(crop)}});
}

void EDMediaCropViewController::backButtonTapped() {
  const auto navigation = navigationController();
  if (navigation && navigation->viewControllers().size() == 1) {
    const auto picker = mediaPickerController();
    if (const auto delegate = picker ? picker->pickerDelegate() : nullptr) delegate->mediaPickerControllerDidCancel(picker);
    return;
  }
  if (navigation) navigation->popViewControllerAnimated(true);
}

bool EDMediaCropViewController::performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                                                const std::shared_ptr<UIEvent> &event) {
  if (action == kUseAction) {
    useButtonTapped();
    return true;
  }
  if (action == EDMediaCrop_kBackAction) {
    backButtonTapped();
    return true;
  }
  return UIViewController::performActionWithSenderForEvent(action, sender, event);
}
