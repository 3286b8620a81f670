#pragma once
// The photo flow of the teacher screens: take, choose, edit or delete a picture with the camera or
// the media picker, then crop it to its centred square at the output size, offered as a choice in
// a popover. Screens get a flow through make(), whose maker start-up registers (unset: make() logs
// once and answers nil, and the caller starts no flow).

#include "Controllers/Teacher/Media/EDMediaPickerController.h"
#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIActionSheet.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImagePickerController.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"

#include <QMap>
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

class LMRPhotoUtil : public std::enable_shared_from_this<LMRPhotoUtil>,
                     public UIActionSheetDelegate,
                     public UIImagePickerControllerDelegate,
                     public EDMediaPickerControllerDelegate {
public:
  using Maker = std::function<LMRPhotoUtilPtr()>;
  // A new flow from the registered maker; nil without one.
  static LMRPhotoUtilPtr make();
  // An empty maker unregisters.
  static void setMaker(Maker maker);

  // Action names of the choice.
  static inline const QString kTakePhotoAction = QStringLiteral("kTakePhotoAction");
  static inline const QString kChoosePhotoAction = QStringLiteral("kChoosePhotoAction");
  static inline const QString kEditPhotoAction = QStringLiteral("kEditPhotoAction");
  static inline const QString kDeletePhotoAction = QStringLiteral("kDeletePhotoAction");
  static inline const QString kCancelAction = QStringLiteral("kCancelAction");

  // initWithMediaType: (init: photos).
  explicit LMRPhotoUtil(int mediaType = EDMediaPickerController::kMediaTypePhotos);
  ~LMRPhotoUtil() override = default;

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
  // Loads the current picture from the address (a failed load leaves none; an empty address
  // changes nothing).
  virtual void setImageURL(const QString &url);
  int mediaType() const { return m_mediaType; }
  void setMediaType(int mediaType) { m_mediaType = mediaType; }
  bool hasEdit() const { return m_hasEdit; }
  void setHasEdit(bool hasEdit) { m_hasEdit = hasEdit; }
  bool hasDelete() const { return m_hasDelete; }
  void setHasDelete(bool hasDelete) { m_hasDelete = hasDelete; }
  // Only the action-sheet form has Cancel.
  bool hasCancel() const { return m_hasCancel; }
  void setHasCancel(bool hasCancel) { m_hasCancel = hasCancel; }
  bool showCircularCrop() const { return m_showCircularCrop; }
  void setShowCircularCrop(bool circular) { m_showCircularCrop = circular; }
  bool useFrontCamera() const { return m_useFrontCamera; }
  void setUseFrontCamera(bool front) { m_useFrontCamera = front; }
  // Kept for the callers; the picker always checks the minimum size.
  bool verifiesSize() const { return m_verifiesSize; }
  void setVerifiesSize(bool verifies) { m_verifiesSize = verifies; }
  // In pixels; also the media picker's minimum.
  CGSize outputImageSize() const { return m_outputImageSize; }
  void setOutputImageSize(CGSize size) { m_outputImageSize = size; }
  const QString &actionSheetTitle() const { return m_actionSheetTitle; }
  void setActionSheetTitle(const QString &title) { m_actionSheetTitle = title; }

  // The choice in its two forms, as last built; the action sheet's button indexes to actions.
  const UIActionSheetPtr &actionSheet() const { return m_actionSheet; }
  const UIAlertControllerPtr &alertController() const { return m_alertController; }
  const QMap<NSInteger, QString> &buttonIndexToActionMap() const { return m_buttonIndexToActionMap; }
  const std::shared_ptr<UIPopoverController> &mediaPickerPopover() const { return m_mediaPickerPopover; }
  const EDMediaPickerControllerPtr &currentMediaPicker() const { return m_mediaPicker; }
  CGRect presentingRect() const { return m_presentingRect; }
  UIViewPtr presentingView() const { return m_presentingView.lock(); }
  UIViewControllerPtr presentingViewController() const { return m_presentingViewController.lock(); }
  std::shared_ptr<UINavigationController> presentingNavigationController() const {
    return m_presentingNavigationController.lock();
  }
  std::shared_ptr<UIPopoverController> presentingPopoverController() const { return m_presentingPopover.lock(); }
  const UIViewControllerPtr &originalContentViewController() const { return m_originalContentViewController; }

  // Take Photo (with a camera), Choose Photo, Edit Photo, Delete Photo, and Cancel in the
  // action-sheet form, in a popover from the rectangle (in the view's coordinates).
  virtual void presentActionSheetPopoverFromRect(const CGRect &rect, const UIViewPtr &view,
                                                 const UIViewControllerPtr &viewController);
  // For a screen that itself lives in a popover: the choice in the view; the picker then takes the
  // popover's place.
  void presentActionSheetInView(const UIViewPtr &view, const std::shared_ptr<UINavigationController> &navigation,
                                const std::shared_ptr<UIPopoverController> &popover);
  // 0 the camera, 1 the media picker; anything else nothing.
  void presentAction(int action, const CGRect &rect, const UIViewPtr &view, const UIViewControllerPtr &viewController);
  // Runs one of the choice's actions by name.
  void runAction(const QString &action);

  void presentCamera();
  // Made on first use for the flow's media type.
  EDMediaPickerControllerPtr mediaPicker();
  // For a ready image; nil for none.
  EDMediaPickerControllerPtr mediaPickerForImage(const UIImagePtr &image);
  void configureMediaPicker(const EDMediaPickerControllerPtr &picker);
  void presentMediaPicker(const EDMediaPickerControllerPtr &picker);
  void dismissMediaPickerAnimated(bool animated);

  void clickedButtonAtIndex(const UIActionSheetPtr &actionSheet, NSInteger buttonIndex) override;
  void imagePickerControllerDidFinishPickingMediaWithInfo(const UIImagePickerControllerPtr &picker,
                                                           const QVariantMap &info) override;
  void mediaPickerControllerDidFinishPickingWithInfo(const EDMediaPickerControllerPtr &picker,
                                                     const QVariantMap &info) override;
  void mediaPickerControllerDidCancel(const EDMediaPickerControllerPtr &picker) override;

private:
  void storePresenter(const CGRect &rect, const UIViewPtr &view, const UIViewControllerPtr &viewController);
  UIActionSheetPtr makeActionSheet();
  UIAlertControllerPtr makeAlertController();
  void presentAlertController(const CGRect &rect, const UIViewPtr &view, const UIViewControllerPtr &presenter);
  QStringList offeredActions(bool withCancel) const;
  void deliver(const UIImagePtr &photo);

  std::weak_ptr<LMRPhotoUtilDelegate> m_delegate;
  UIImagePtr m_image;
  int m_mediaType;
  bool m_hasEdit = false;
  bool m_hasDelete = false;
  bool m_hasCancel = false;
  bool m_showCircularCrop = true;
  bool m_useFrontCamera = true;
  bool m_verifiesSize = false;
  CGSize m_outputImageSize = CGSizeMake(300, 300);
  QString m_actionSheetTitle;
  UIActionSheetPtr m_actionSheet;
  UIAlertControllerPtr m_alertController;
  QMap<NSInteger, QString> m_buttonIndexToActionMap;
  EDMediaPickerControllerPtr m_mediaPicker;
  std::shared_ptr<UIPopoverController> m_mediaPickerPopover;
  CGRect m_presentingRect = CGRectZero;
  std::weak_ptr<UIView> m_presentingView;
  std::weak_ptr<UIViewController> m_presentingViewController;
  std::weak_ptr<UINavigationController> m_presentingNavigationController;
  std::weak_ptr<UIPopoverController> m_presentingPopover;
  UIViewControllerPtr m_originalContentViewController;
};
