#include "Controllers/Player/EDPlayerScreens.h"

#include "AV/QVAVPlayer.h"
#include "Controllers/Player/EDAVNoteCell.h"
#include "Controllers/Player/EDAVViewController_iPhone.h"
#include "Controllers/Player/EDNowPlayingButton.h"
#include "Shell/Root/EDPlayerStatus.h"

void EDPlayerScreens::install() {
  EDAVViewController::setMaker(&EDAVViewController::create);
  EDAVViewController_iPhone::setMaker(&EDAVViewController_iPhone::create);
  EDNowPlayingButton::setMaker(&EDNowPlayingButton::create);
  EDAVNoteCell::setRegistration(EDAVNoteCell::registration());
  // Read at each call, so a test's engine (setSharedPlayerFactory) is the one reported.
  EDPlayerStatus status;
  status.state = [] {
    const auto player = QVAVPlayer::sharedPlayer();
    return player ? int(player->state()) : 0;
  };
  status.currentTime = [] {
    const auto player = QVAVPlayer::sharedPlayer();
    return player ? player->currentTime() : 0.0;
  };
  status.duration = [] {
    const auto player = QVAVPlayer::sharedPlayer();
    return player ? player->duration() : 0.0;
  };
  status.stop = [] {
    if (const auto player = QVAVPlayer::sharedPlayer()) player->stop();
  };
  status.pause = [] {
    if (const auto player = QVAVPlayer::sharedPlayer()) player->pause();
  };
  EDPlayerStatus::install(std::move(status));
}
