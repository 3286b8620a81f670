#include "Controllers/Teacher/Materials/EDFormKeyboardInset.h"

#include "UIKit/UIKeyboard.h"

void EDFormKeyboardInset::start(const std::weak_ptr<UIView> &view, const std::weak_ptr<UIScrollView> &scrollView) {
  const auto center = NSNotificationCenter::defaultCenter();
  if (!m_show)
    m_show = center->addObserverForName(UIKeyboardWillShowNotification, {}, NSNotificationDelivery(),
                                        [view, scrollView](const NSNotification &note) {
                                          const auto shown = view.lock();
                                          const auto scroll = scrollView.lock();
                                          if (!shown || !scroll) return;
                                          const CGRect end =
                                              note.userInfo().value(UIKeyboardFrameEndUserInfoKey).value<CGRect>();
                                          const CGRect inView = shown->convertRectFromView(end, nullptr);
                                          scroll->setContentSize(CGSizeMake(0, inView.size.height + 340));
                                        });
  if (!m_hide)
    m_hide = center->addObserverForName(UIKeyboardWillHideNotification, {}, NSNotificationDelivery(),
                                        [scrollView](const NSNotification &) {
                                          if (const auto scroll = scrollView.lock()) scroll->setContentSize(CGSizeZero);
                                        });
}

void EDFormKeyboardInset::stop() {
  const auto center = NSNotificationCenter::defaultCenter();
  if (m_show) center->removeObserver(m_show);
  if (m_hide) center->removeObserver(m_hide);
  m_show.reset();
  m_hide.reset();
}
