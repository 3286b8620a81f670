#include "EDNotepadPane.h"

#include "Shell/Categories/NSDate+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Sync/EDEnhancedCourseSync.h"

#include "Device/QVDevice.h"

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIColor.h"

#include <cmath>

EDNotepadViewPtr EDNotepadPane::viewWithFrame(const CGRect &frame) {
  auto pane = std::make_shared<EDNotepadPane>(frame);
  pane->finishInit();
  return pane;
}

EDNotepadPane::~EDNotepadPane() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void EDNotepadPane::finishInit() {
  setBackgroundColor(UIColor::whiteColor());
  const auto theme = EDThemeNotebook::sharedTheme();
  m_segmentedControl = theme->postsAssignmentsSegmentedControlWithTarget(nullptr, QString());
  m_segmentedControl->setSelectedSegmentIndex(0);
  addSubview(m_segmentedControl);
  m_contentView = std::make_shared<UIView>();
  m_contentView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  addSubview(m_contentView);
  if (QVDeviceIsPhoneIdiom()) {
    m_doneButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_doneButton->setImageForState(theme->imageWithKeyColorWithImageName(QStringLiteral("glyph_notepad")),
                                   UIControlStateNormal);
    addSubview(m_doneButton);
  }
  m_footerView = EDNotepadFooterView::viewWithFrame(CGRectMake(0, 0, 0, 44));
  addSubview(m_footerView);

  const std::weak_ptr<UIResponder> weak = weak_from_this();
  NSNotificationCenter::defaultCenter()->addObserver(
      this,
      [weak](const NSNotification &) {
        // Posted by a sync on its own thread; the label changes on the main thread, later.
        dispatch_async(dispatch_get_main_queue(), [weak] {
          if (const auto self = weak.lock()) static_cast<EDNotepadPane &>(*self).updateLastRefreshTime();
        });
      },
      kEDLastLiveCourseRefreshTimeDidChange);
  updateLastRefreshTime();
}

void EDNotepadPane::setTopOffset(CGFloat offset) {
  m_topOffset = offset;
  setNeedsLayout();
}

void EDNotepadPane::updateLastRefreshTime() {
  const QVariant stored = NSUserDefaults::standardUserDefaults()->objectForKey(kEDLastLiveCourseRefreshTimeKey);
  if (!stored.canConvert<NSDate>() || stored.isNull()) return;
  m_footerView->updateLabel()->setText(ED::updateTimeString(stored.value<NSDate>()));
  m_footerView->setNeedsLayout();
}

void EDNotepadPane::layoutSubviews() {
  UIView::layoutSubviews();
  const CGFloat W = bounds().size.width, H = bounds().size.height;
  const bool phone = QVDeviceIsPhoneIdiom();
  if (m_doneButton) m_doneButton->setFrame(CGRectMake(12, m_topOffset, 34, 30));

  m_segmentedControl->sizeToFit();
  CGRect segments = m_segmentedControl->frame();
  if (phone)
    segments.size.width = 212;
  else if (segments.size.width > W || segments.size.width < 100)
    segments.size.width = W;
  segments.origin = CGPointMake((W - segments.size.width) / 2, m_topOffset);
  m_segmentedControl->setFrame(CGRectIntegral(segments));

  const CGFloat top = CGRectGetMaxY(m_segmentedControl->frame()) + segmentedToContentPad;
  m_contentView->setFrame(CGRectIntegral(CGRectMake(0, top, W, std::max<CGFloat>(0, H - top))));
  for (const auto &child : m_contentView->subviews()) child->setFrame(m_contentView->bounds());
  // Under the pane's bottom edge, in the strip the owner leaves for it.
  m_footerView->setFrame(CGRectMake(0, CGRectGetMaxY(m_contentView->frame()), m_contentView->frame().size.width, 44));
}
