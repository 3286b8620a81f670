#include "Controllers/Discussions/EDComposeMessageView.h"

#include "Library/EDUtil.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIFont.h"

#include <cmath>

EDComposeMessageView::EDComposeMessageView(const CGRect &frame) : UIView(frame) {}

std::shared_ptr<EDComposeMessageView> EDComposeMessageView::make(const CGRect &frame) {
  auto bar = std::make_shared<EDComposeMessageView>(frame);
  bar->build();
  return bar;
}

void EDComposeMessageView::build() {
  setBackgroundColor(UIColor::colorWithWhite(242 / 255.0, 1));
  m_topSeparator = std::make_shared<UIView>(CGRectMake(0, 0, bounds().size.width, EDUtil::onePixel()));
  m_topSeparator->setBackgroundColor(EDThemeNotebook::sharedTheme()->cellSeparatorColor());
  m_topSeparator->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
  addSubview(m_topSeparator);

  m_textView = std::make_shared<UITextView>();
  m_textView->setFont(UIFont::fontWithName(QStringLiteral("HelveticaNeue"), 16));
  m_textView->layer()->setBorderColor(UIColor::colorWithWhite(202 / 255.0, 1)->CGColor());
  m_textView->layer()->setCornerRadius(4);
  m_textView->layer()->setBorderWidth(1);
  if (QVDeviceIsPadIdiom()) {
    UIEdgeInsets inset = m_textView->textContainerInset();
    inset.top = 6;
    inset.left = 4;
    m_textView->setTextContainerInset(inset);
  }
  addSubview(m_textView);

  m_submitButton = UIButton::buttonWithType(UIButtonTypeSystem);
  m_submitButton->setTitleForState(NSLocalizedString(QStringLiteral("Reply")), UIControlStateNormal);
  m_submitButton->titleLabel()->setFont(UIFont::boldSystemFontOfSize(17));
  m_submitButton->setTitleColorForState(UIColor::colorWithWhite(130 / 255.0, 1), UIControlStateDisabled);
  addSubview(m_submitButton);

  m_submittingSpinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
  m_submittingSpinner->setHidden(true);
  addSubview(m_submittingSpinner);
  // Laid out at the first layout pass, whatever its frame.
  setNeedsLayout();
}

void EDComposeMessageView::setShowSubmittingSpinner(bool show) {
  m_showSubmittingSpinner = show;
  m_submitButton->setHidden(show);
  m_submittingSpinner->setHidden(!show);
  if (show)
    m_submittingSpinner->startAnimating();
  else
    m_submittingSpinner->stopAnimating();
  setNeedsLayout();
}

void EDComposeMessageView::layoutSubviews() {
  UIView::layoutSubviews();
  const bool pad = QVDeviceIsPadIdiom();
  const CGSize size = bounds().size;
  const CGFloat r = pad ? 31 : 10, l = pad ? 62 : 10;
  m_submitButton->sizeToFit();
  const CGSize button = m_submitButton->bounds().size;
  m_submitButton->setFrame(CGRectMake(size.width - r - button.width, std::floor((size.height - button.height) / 2),
                                      button.width, button.height));
  if (!m_submittingSpinner->isHidden()) {
    const CGRect around = m_submitButton->frame();
    const CGSize spinner = m_submittingSpinner->bounds().size;
    m_submittingSpinner->setFrame(CGRectMake(std::floor(CGRectGetMidX(around) - spinner.width / 2),
                                             std::floor(CGRectGetMidY(around) - spinner.height / 2), spinner.width,
                                             spinner.height));
  }
  m_textView->setFrame(CGRectMake(l, 8, std::max<CGFloat>(0, m_submitButton->frame().origin.x - 10 - l),
                                  std::max<CGFloat>(0, size.height - 16)));
}
