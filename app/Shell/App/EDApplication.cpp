#include "EDApplication.h"

#include "AV/QVAVPlayer.h"
#include "Accessibility/EDAccessibilitySafeCategories.h"
#include "Shell/App/EDController.h"

#include "UIKit/UIApplicationMain.h"
#include "UIKit/UIEvent.h"

void EDApplication::remoteControlReceivedWithEvent(const std::shared_ptr<UIEvent> &event) {
  if (!event || event->type() != UIEventTypeRemoteControl) return;
  const auto player = QVAVPlayer::sharedPlayer();
  if (!player) return;
  switch (event->subtype()) {
  case UIEventSubtypeRemoteControlPlay: player->play(); break;
  case UIEventSubtypeRemoteControlPause: player->pause(); break;
  case UIEventSubtypeRemoteControlStop: player->stop(); break;
  case UIEventSubtypeRemoteControlTogglePlayPause: player->togglePlayPause(); break;
  case UIEventSubtypeRemoteControlBeginSeekingBackward: player->startSeek(false); break;
  case UIEventSubtypeRemoteControlEndSeekingBackward: player->endSeek(); break;
  case UIEventSubtypeRemoteControlBeginSeekingForward: player->startSeek(true); break;
  case UIEventSubtypeRemoteControlEndSeekingForward: player->endSeek(); break;
  default: break;
  }
}

void EDApplication::accessibilityInitialize() { EDAccessibilityInstallSafeCategories(); }

void EDRegisterApplicationClasses() {
  platform::registerApplicationClass(QStringLiteral("EDApplication"), [] { return std::make_shared<EDApplication>(); });
  platform::registerApplicationDelegateClass(QStringLiteral("EDController"),
                                             [] { return std::make_shared<EDController>(); });
}
