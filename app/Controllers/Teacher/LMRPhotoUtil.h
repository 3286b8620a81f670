#pragma once
// The photo flow of the teacher screens: take, choose, edit or delete a picture with the camera or
// the media picker, then crop it, offered as a choice in a popover. The media-picking part of the
// application makes the real flow and registers its maker; until then make() logs once and
// answers nil, and the caller starts no flow.

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"

#include <QString>

#include <functional>
#include <memory>

class LMRPhotoUtil;
using LMRPhotoUtilPtr = std::shared_ptr<LMRPhotoUtil>;

class LMRPhotoUtilDelegate {
public:
  virtual ~LMRPhotoUtilDelegate() = default;
  // The cropped picture, or nil after Delete Photo.
  virtual void didUpdatePhoto(LMRPhotoUtil *photoUtil, const UIImagePtr &photo) = 0;
};

class LMRPhotoUtil {
public:
  using Maker = std::function<LMRPhotoUtilPtr()>;
  // A new flow from the registered maker; nil without one.
  static LMRPhotoUtilPtr make();
  // An empty maker unregisters.
  static void setMaker(Maker maker);

  virtual ~LMRPhotoUtil() = default;

  // The centred square of a size: its smaller side, the offset rounded half to even.
  static CGRect squareCropRectForSize(CGSize size);
  // The photo's centred square (of its pixels), stretched to the size when it differs; scale 1.
  static UIImagePtr cropImageToSize(const UIImagePtr &image, CGSize size);
  // An image at least the size on both axes.
  static bool imageExceedsSize(const UIImagePtr &image, CGSize size);

  std::shared_ptr<LMRPhotoUtilDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<LMRPhotoUtilDelegate> &delegate) { m_delegate = delegate; }
  // The current picture, which Edit Photo crops again.
  const UIImagePtr &image() const { return m_image; }
  void setImage(const UIImagePtr &image) { m_image = image; }
  // Loads the current picture from the address.
  virtual void setImageURL(const QString &url) = 0;
  bool hasCancel() const { return m_hasCancel; }
  void setHasCancel(bool hasCancel) { m_hasCancel = hasCancel; }
  bool showCircularCrop() const { return m_showCircularCrop; }
  void setShowCircularCrop(bool circular) { m_showCircularCrop = circular; }
  bool useFrontCamera() const { return m_useFrontCamera; }
  void setUseFrontCamera(bool front) { m_useFrontCamera = front; }
  // A picked picture must be at least the output size.
  bool verifiesSize() const { return m_verifiesSize; }
  void setVerifiesSize(bool verifies) { m_verifiesSize = verifies; }
  // In pixels; also the media picker's minimum.
  CGSize outputImageSize() const { return m_outputImageSize; }
  void setOutputImageSize(CGSize size) { m_outputImageSize = size; }

  // Take Photo, Choose Photo, Edit Photo, Delete Photo and Cancel, in a popover from the rectangle
  // (in the view's coordinates).
  virtual void presentActionSheetPopoverFromRect(const CGRect &rect, const UIViewPtr &view,
                                                 const UIViewControllerPtr &viewController) = 0;

private:
  std::weak_ptr<LMRPhotoUtilDelegate> m_delegate;
  UIImagePtr m_image;
  bool m_hasCancel = false;
  bool m_showCircularCrop = true;
  bool m_useFrontCamera = true;
  bool m_verifiesSize = false;
  CGSize m_outputImageSize = CGSizeMake(300, 300);
};
