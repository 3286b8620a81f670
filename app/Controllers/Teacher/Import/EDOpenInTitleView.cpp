#include "Controllers/Teacher/Import/EDOpenInTitleView.h"

#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "UIKit/UIFont.h"

namespace {
const QString kEDOpenInTitleViewTapped = QStringLiteral("didTapTitleView:");
} // namespace

EDOpenInTitleViewPtr EDOpenInTitleView::viewWithFrame(const CGRect &frame) {
  auto view = std::make_shared<EDOpenInTitleView>(frame);
  view->setUserInteractionEnabled(true);
  view->m_tapGesture = std::make_shared<UITapGestureRecognizer>(view, kEDOpenInTitleViewTapped);
  view->addGestureRecognizer(view->m_tapGesture);
  view->addSubview(view->title());
  return view;
}

const UILabelPtr &EDOpenInTitleView::title() {
  if (!m_title) {
    m_title = std::make_shared<UILabel>();
    m_title->setTextAlignment(NSTextAlignmentLeft);
    m_title->setFont(UIFont::systemFontOfSize(17));
    m_title->setTextColor(EDThemeNotebook::sharedTheme()->keyColor());
  }
  return m_title;
}

void EDOpenInTitleView::layoutSubviews() {
  UIView::layoutSubviews();
  const auto &label = title();
  label->sizeToFit();
  CGRect frame = ED::verticallyCenteredFrameForChildFrame(std::static_pointer_cast<UIView>(shared_from_this()),
                                                          label->frame());
  frame.size.width = bounds().size.width - 10;
  label->setFrame(CGRectIntegral(frame));
}

bool EDOpenInTitleView::performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                                        const std::shared_ptr<UIEvent> &event) {
  if (action != kEDOpenInTitleViewTapped) return UIView::performActionWithSenderForEvent(action, sender, event);
  if (const auto listener = delegate()) listener->didTapTitle(m_tapGesture ? m_tapGesture->view() : nullptr);
  return true;
}
