#pragma once
// Move and Scale: the photo pans and zooms behind a fixed frame of the picker's output aspect,
// zoom limited so the frame never holds fewer pixels than the output size where the photo has
// them; Use reports the framed part, cropped, to the picker's delegate.

#include "Controllers/Teacher/Media/EDMediaCropRectView.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIViewController.h"

#include <memory>

class EDMediaPickerController;

class EDMediaCropViewController : public UIViewController, public UIScrollViewDelegate {
public:
  // Keeps the photo's upright form.
  explicit EDMediaCropViewController(const UIImagePtr &image);

  std::shared_ptr<EDMediaPickerController> mediaPickerController() const { return m_picker.lock(); }
  // Takes the picker's output size and crop shape: a new overlay.
  void setMediaPickerController(const std::shared_ptr<EDMediaPickerController> &picker);
  const UIImagePtr &originalImage() const { return m_originalImage; }
  const UIScrollViewPtr &scrollView() const { return m_scrollView; }
  const UIImageViewPtr &imageView() const { return m_imageView; }
  const EDMediaCropRectViewPtr &cropRectView() const { return m_cropRectView; }
  CGSize cropSize() const { return m_cropSize; }
  CGRect onScreenCropRect() const { return m_onScreenCropRect; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillLayoutSubviews() override;
  void configureForCurrentBounds();
  void resetScrollView();
  UIViewPtr viewForZoomingInScrollView(const UIScrollViewPtr &scrollView) override;
  void useButtonTapped();
  void backButtonTapped();
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;
  // The framed part of the photo in its pixels, as Use reports it.
  CGRect cropRectInPixels() const;

private:
  std::shared_ptr<EDMediaCropViewController> self() {
    return std::static_pointer_cast<EDMediaCropViewController>(shared_from_this());
  }

  std::weak_ptr<EDMediaPickerController> m_picker;
  UIImagePtr m_originalImage;
  UIScrollViewPtr m_scrollView;
  UIImageViewPtr m_imageView;
  EDMediaCropRectViewPtr m_cropRectView;
  CGSize m_cropSize{0, 0};
  CGRect m_onScreenCropRect = CGRectZero;
  CGRect m_currentBounds = CGRectZero;
};
