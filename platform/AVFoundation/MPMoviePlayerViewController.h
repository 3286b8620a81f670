#pragma once
// A full-screen movie: the player's view over the whole screen with a Done button that stops the
// movie and takes the controller away. It plays once it has appeared.

#include "AVFoundation/MPMoviePlayerController.h"

#include "UIKit/UIViewController.h"

class UIButton;

class MPMoviePlayerViewController : public UIViewController {
public:
  static constexpr char kDoneAction[] = "MPMoviePlayerViewController.done";

  // initWithContentURL:
  explicit MPMoviePlayerViewController(const NSURL &contentURL);

  const std::shared_ptr<MPMoviePlayerController> &moviePlayer() const { return m_player; }
  // Platform layer: the Done button, for taps.
  const std::shared_ptr<UIButton> &doneButton() const { return m_done; }

  void loadView() override;
  void viewWillLayoutSubviews() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  std::shared_ptr<MPMoviePlayerController> m_player;
  std::shared_ptr<UIButton> m_done;
};
