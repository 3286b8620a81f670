#pragma once
// What the bookshelf shows while the library holds no course: a soft grey gradient, a picture, the
// invitation to the catalogue with its "View Catalog" button, and on tablets one footer for
// students and one for teachers.

#include "QuartzCore/CAGradientLayer.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <memory>

class EDEmptyBookshelfView;
using EDEmptyBookshelfViewPtr = std::shared_ptr<EDEmptyBookshelfView>;

// Spelled so.
class EDEmptyBookshelfViewDelegte {
public:
  virtual ~EDEmptyBookshelfViewDelegte() = default;
  virtual void viewCatalogButtonTapped(const UIButtonPtr &button) = 0;
};

class EDEmptyBookshelfView : public UIView {
public:
  // Views are set up once shared: make them through the factory.
  explicit EDEmptyBookshelfView(const CGRect &frame = CGRectZero) : UIView(frame) {}
  static EDEmptyBookshelfViewPtr make(const CGRect &frame);

  std::shared_ptr<EDEmptyBookshelfViewDelegte> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::shared_ptr<EDEmptyBookshelfViewDelegte> &delegate) { m_delegate = delegate; }

  const CAGradientLayerPtr &backgroundGradient() const { return m_backgroundGradient; }
  UIImageViewPtr motarHatImageView();
  UIButtonPtr viewCatalogButton();
  UILabelPtr emptyTitleLabel();
  UILabelPtr studentFooterLabel();
  UILabelPtr teacherFooterLabel();
  UIViewPtr containerView();

  void layoutSubviews() override;
  void updateGradientFrame();
  void layoutDevices();
  void layoutiPad();
  void layoutiPhone();

  void showFooterLabelsAnimatedWithDuration(double duration);
  void hideFooterLabelsAnimatedWithDuration(double duration);
  // Fades out, then leaves its superview.
  void removeFromSuperviewAnimatedWithDuration(double duration);
  void didTapViewCatalog();

  static NSParagraphStylePtr paragraphStyle();
  static QVariantMap fontAttributes();
  static CGFloat titleFontSize();
  static CGFloat titleMaxWidth();
  // The footer text: the format filled with prefix and body, the prefix in bold.
  static NSAttributedStringPtr footerText(const QString &formatKey, const QString &prefixKey, const QString &bodyKey);

private:
  UILabelPtr makeFooter(const NSAttributedStringPtr &text);

  std::weak_ptr<EDEmptyBookshelfViewDelegte> m_delegate;
  CAGradientLayerPtr m_backgroundGradient;
  UIImageViewPtr m_motarHatImageView;
  UIButtonPtr m_viewCatalogButton;
  UILabelPtr m_emptyTitleLabel;
  UILabelPtr m_studentFooterLabel;
  UILabelPtr m_teacherFooterLabel;
  UIViewPtr m_containerView;
};
