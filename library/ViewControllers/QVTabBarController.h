#pragma once
// The platform's tab bar controller with a bar of its own: the platform bar is hidden and a
// 48-point bar of plain buttons with titles below them takes its place, over a tiled bar image.
// The tabs are centred in the bar's width. The delegate can veto a selection and can supply the
// selected tab's image.

#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITabBarController.h"
#include "Views/QVImageView.h"

#include <memory>
#include <optional>
#include <vector>

class QVTabBarController;
using QVTabBarControllerPtr = std::shared_ptr<QVTabBarController>;

// What a tab bar controller's delegate may answer besides the platform's questions.
class QVTabBarControllerImageSource {
public:
  virtual ~QVTabBarControllerImageSource() = default;
  virtual UIImagePtr selectedImageForIndex(const QVariant &index) = 0;
};

class QVTabBarController : public UITabBarController {
public:
  static constexpr CGFloat kBarHeight = 48;
  static constexpr CGFloat kLabelTop = 33;
  static constexpr CGFloat kLabelHeight = 15;

  QVTabBarController() = default;
  ~QVTabBarController() override;

  void viewDidLoad() override;
  void viewDidUnload() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;

  void setViewControllers(const std::vector<UIViewControllerPtr> &controllers);
  void setViewControllersAnimated(const std::vector<UIViewControllerPtr> &controllers, bool animated);
  // A delegate that vetoes the controller leaves everything as it was.
  void setSelectedIndex(NSUInteger index);
  void setSelectedViewController(const UIViewControllerPtr &controller);

  void onButton(const UIButtonPtr &button);
  void setTabBarAlpha(CGFloat alpha);

  // Buttons and labels made anew for the controllers; placed by the next layout.
  void reload();
  // Images, title colours and traits of the selection.
  void update();
  // Places the tabs centred in the bar's width.
  void layout(bool portrait);
  void releaseViews();

  UIViewPtr tabBarView() const { return m_tabBarView; }
  std::shared_ptr<QVImageView> backgroundView() const { return m_backgroundView; }
  UIImageViewPtr topLineView() const { return m_topLineView; }
  const std::vector<UIButtonPtr> &barButtons() const { return m_barButtons; }
  const std::vector<UILabelPtr> &barButtonLabels() const { return m_barButtonLabels; }

private:
  bool delegateVetoes(const UIViewControllerPtr &controller);

  std::shared_ptr<QVImageView> m_backgroundView;
  UIImageViewPtr m_topLineView;
  UIViewPtr m_tabBarView;
  std::vector<UIButtonPtr> m_barButtons;
  std::vector<UILabelPtr> m_barButtonLabels;
  bool m_viewLoaded = false;
};
