#pragma once
// Plays one movie from its content URL through the media engine, with the controls' style and
// whether it may go to a relay screen. Its view is where the picture is shown.

#include "AVFoundation/AVPlayer.h"

#include "Foundation/NSURL.h"
#include "UIKit/UIView.h"

enum MPMovieControlStyle : NSInteger {
  MPMovieControlStyleNone = 0,
  MPMovieControlStyleEmbedded = 1,
  MPMovieControlStyleFullscreen = 2,
  MPMovieControlStyleDefault = MPMovieControlStyleEmbedded,
};

enum MPMoviePlaybackState : NSInteger {
  MPMoviePlaybackStateStopped = 0,
  MPMoviePlaybackStatePlaying = 1,
  MPMoviePlaybackStatePaused = 2,
};

class MPMoviePlayerController {
public:
  // initWithContentURL:
  explicit MPMoviePlayerController(const NSURL &contentURL);
  ~MPMoviePlayerController();
  MPMoviePlayerController(const MPMoviePlayerController &) = delete;
  MPMoviePlayerController &operator=(const MPMoviePlayerController &) = delete;

  const NSURL &contentURL() const { return m_url; }
  MPMovieControlStyle controlStyle() const { return m_controlStyle; }
  void setControlStyle(MPMovieControlStyle style) { m_controlStyle = style; }
  bool allowsRelaycast() const;
  void setAllowsRelaycast(bool allows);

  // The item is made on the first of these.
  void prepareToPlay();
  void play();
  void pause();
  void stop();
  MPMoviePlaybackState playbackState() const { return m_state; }

  const UIViewPtr &view() const { return m_view; }
  // The engine's player (null before prepareToPlay).
  const AVPlayerPtr &player() const { return m_player; }

private:
  NSURL m_url;
  MPMovieControlStyle m_controlStyle = MPMovieControlStyleDefault;
  MPMoviePlaybackState m_state = MPMoviePlaybackStateStopped;
  bool m_allowsRelaycast = true;
  AVPlayerPtr m_player;
  UIViewPtr m_view;
};
