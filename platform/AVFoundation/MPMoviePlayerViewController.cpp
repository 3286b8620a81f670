#include "AVFoundation/MPMoviePlayerViewController.h"

#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

MPMoviePlayerViewController::MPMoviePlayerViewController(const NSURL &contentURL)
    : m_player(std::make_shared<MPMoviePlayerController>(contentURL)) {
  m_player->setControlStyle(MPMovieControlStyleFullscreen);
}

void MPMoviePlayerViewController::loadView() {
  UIViewController::loadView();
  view()->setBackgroundColor(UIColor::blackColor());
  m_player->view()->setFrame(view()->bounds());
  view()->addSubview(m_player->view());
  m_done = UIButton::buttonWithType(UIButtonTypeSystem);
  m_done->setTitleForState(QStringLiteral("Done"), UIControlStateNormal);
  m_done->setTitleColorForState(UIColor::whiteColor(), UIControlStateNormal);
  m_done->titleLabel()->setFont(UIFont::boldSystemFontOfSize(17));
  m_done->sizeToFit();
  m_done->addTargetActionForControlEvents(std::static_pointer_cast<UIActionTarget>(shared_from_this()), QString::fromLatin1(kDoneAction),
                                          UIControlEventTouchUpInside);
  view()->addSubview(m_done);
}

void MPMoviePlayerViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  m_player->view()->setFrame(view()->bounds());
  const CGSize done = m_done->frame().size;
  m_done->setFrame(CGRectMake(12, 26, done.width, done.height));
  m_done->setHidden(m_player->controlStyle() == MPMovieControlStyleNone);
}

void MPMoviePlayerViewController::viewDidAppear(bool animated) {
  UIViewController::viewDidAppear(animated);
  m_player->play();
}

void MPMoviePlayerViewController::viewWillDisappear(bool animated) {
  m_player->pause();
  UIViewController::viewWillDisappear(animated);
}

bool MPMoviePlayerViewController::performActionWithSenderForEvent(const QString &action,
                                                                  const std::shared_ptr<UIActionTarget> &sender,
                                                                  const std::shared_ptr<UIEvent> &event) {
  if (action != QLatin1String(kDoneAction)) return UIViewController::performActionWithSenderForEvent(action, sender, event);
  m_player->stop();
  if (presentingViewController()) dismissViewControllerAnimatedCompletion(true);
  return true;
}
