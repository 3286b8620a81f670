#include "AVFoundation/MPMoviePlayerController.h"

#include "AVFoundation/AVPlayerItem.h"
#include "AVFoundation/AVPlayerLayer.h"
#include "AVFoundation/AVURLAsset.h"
#include "UIKit/UIColor.h"

namespace {
// The movie's picture is its view's own layer, so it follows the view's size.
class MPMoviePlayerView : public UIView {
public:
  using UIView::UIView;

protected:
  CALayerPtr makeLayer() const override { return AVPlayerLayer::playerLayerWithPlayer(nullptr); }
};
} // namespace

MPMoviePlayerController::MPMoviePlayerController(const NSURL &contentURL)
    : m_url(contentURL), m_view(std::make_shared<MPMoviePlayerView>(CGRectMake(0, 0, 320, 240))) {
  m_view->setBackgroundColor(UIColor::blackColor());
  m_view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

MPMoviePlayerController::~MPMoviePlayerController() {
  if (m_player) m_player->pause();
  // The view may outlive this controller in a view tree: it lets go of the player.
  if (const auto layer = std::dynamic_pointer_cast<AVPlayerLayer>(m_view->layer())) layer->setPlayer(nullptr);
}

bool MPMoviePlayerController::allowsRelaycast() const {
  return m_player ? m_player->allowsRelaycastVideo() : m_allowsRelaycast;
}

void MPMoviePlayerController::setAllowsRelaycast(bool allows) {
  m_allowsRelaycast = allows;
  if (m_player) m_player->setAllowsRelaycastVideo(allows);
}

void MPMoviePlayerController::prepareToPlay() {
  if (m_player || m_url.isNil()) return;
  m_player = AVPlayer::playerWithPlayerItem(AVPlayerItem::playerItemWithAsset(AVURLAsset::URLAssetWithURL(m_url)));
  m_player->setAllowsRelaycastVideo(m_allowsRelaycast);
  if (const auto layer = std::dynamic_pointer_cast<AVPlayerLayer>(m_view->layer())) layer->setPlayer(m_player);
}

void MPMoviePlayerController::play() {
  prepareToPlay();
  if (!m_player) return;
  m_player->play();
  m_state = MPMoviePlaybackStatePlaying;
}

void MPMoviePlayerController::pause() {
  if (!m_player) return;
  m_player->pause();
  // A stopped movie stays stopped.
  if (m_state == MPMoviePlaybackStatePlaying) m_state = MPMoviePlaybackStatePaused;
}

void MPMoviePlayerController::stop() {
  if (!m_player) return;
  m_player->pause();
  m_player->seekToTime(kCMTimeZero, kCMTimeZero, kCMTimeZero);
  m_state = MPMoviePlaybackStateStopped;
}
