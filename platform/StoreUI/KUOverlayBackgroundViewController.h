#pragma once
// The dimmed background that overlays stand on: it holds the overlays, shows the selected one
// centred, and dismisses it on a rightward swipe (a recogniser on its view that the client may
// take away).

#include "StoreUI/KUOverlayViewController.h"

#include <vector>

class KUOverlayBackgroundViewController : public UIViewController {
public:
  static constexpr char kSwipeAction[] = "KUOverlayBackgroundViewController.swipe";

  const std::vector<std::shared_ptr<KUOverlayViewController>> &viewControllers() const { return m_overlays; }
  // The last one is selected.
  void setViewControllers(const std::vector<std::shared_ptr<KUOverlayViewController>> &overlays);
  std::shared_ptr<KUOverlayViewController> selectedViewController() const;
  // dismissOverlay:animated: — removes the overlay; the last one gone takes the background away.
  void dismissOverlayAnimated(const std::shared_ptr<KUOverlayViewController> &overlay, bool animated);

  void loadView() override;
  void viewWillLayoutSubviews() override;
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  void showSelected();

  std::vector<std::shared_ptr<KUOverlayViewController>> m_overlays;
  std::shared_ptr<KUOverlayViewController> m_shown;
};
