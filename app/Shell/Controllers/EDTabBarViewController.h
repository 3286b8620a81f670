#pragma once
// A tab bar container for a course notebook: a search bar at the right end of the tab bar rides
// above the keyboard while it shows, and a dimmed search area can cover the tabs.

#include "Foundation/NSNotification.h"
#include "UIKit/UISearchBar.h"
#include "UIKit/UITabBarController.h"

#include <memory>
#include <optional>

class EDNotebookViewController;
class UINavigationController;
class EDTabBarViewController;
using EDTabBarViewControllerPtr = std::shared_ptr<EDTabBarViewController>;

class EDTabBarViewController : public UITabBarController, public UISearchBarDelegate {
public:
  enum State : NSInteger {
    StateNotLoaded = 0,
    StateIdle = 1,          // the search bar sits in the tab bar
    StateKeyboardShown = 2, // just above the keyboard
    StateKeyboardHidden = 3 // the keyboard went after showing
  };
  static constexpr CGFloat kSearchBarWidth = 120;
  static constexpr CGFloat kSearchBarRightMargin = 20;
  static constexpr double kDefaultAnimationDuration = 0.2;

  EDTabBarViewController();
  ~EDTabBarViewController() override;

  const UISearchBarPtr &searchBar() const { return m_searchBar; }
  // The view that holds the search bar and moves in its place.
  const UIViewPtr &searchBarWrapper() const { return m_searchBarWrapper; }
  State state() const { return m_state; }
  CGFloat keyboardHeight() const { return m_keyboardHeight; }

  std::shared_ptr<EDNotebookViewController> notebookViewController() const { return m_notebookViewController.lock(); }
  void setNotebookViewController(const std::weak_ptr<EDNotebookViewController> &controller) {
    m_notebookViewController = controller;
  }

  // The content of the search area; the controller never makes one itself.
  std::shared_ptr<UINavigationController> searchNavigationController() const { return m_searchNavigationController; }
  void setSearchNavigationController(const std::shared_ptr<UINavigationController> &controller) {
    m_searchNavigationController = controller;
  }
  // Puts the dimmed background behind the tab bar, a white overlay over it and the search
  // navigation controller's view into the background (only once the view is loaded).
  void addSearchView();
  void removeSearchView();
  // Back to the idle state; the search area fades and then goes.
  void cancelSearch();
  // The dimmed background and the white overlay of the tab bar, while the search area is added.
  const UIViewPtr &searchBackgroundView() const { return m_backgroundView; }
  const UIViewPtr &tabOverlayView() const { return m_tabOverlayView; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) override;

private:
  EDTabBarViewControllerPtr self();
  void observeKeyboard(bool observe);
  void keyboardWillUpdate(const NSNotification &notification);
  void keyboardWillHide(const NSNotification &notification);
  void updateKeyboardHeight(CGFloat height, const std::optional<NSNotification> &notification);
  void setState(State state);
  void animateForKeyboard();
  void layoutForSearchBar();
  void layoutForSearchView();

  UISearchBarPtr m_searchBar;
  UIViewPtr m_searchBarWrapper;
  UIViewPtr m_backgroundView;
  UIViewPtr m_tabOverlayView;
  std::shared_ptr<UINavigationController> m_searchNavigationController;
  CGFloat m_keyboardHeight = 0;
  std::optional<NSNotification> m_keyboardNotification;
  State m_state = StateNotLoaded;
  bool m_tabBarAnimating = false;
  bool m_searchViewAnimating = false;
  bool m_rotating = false;
  bool m_observingKeyboard = false;
  std::weak_ptr<EDNotebookViewController> m_notebookViewController;
};
