#pragma once
// Alerts and action sheets as a presented controller (OS 8). Actions show in the order added, the
// cancel action last (first of two side by side in an alert); a tapped action dismisses the
// controller and its handler runs once the dismissal is over. The sheet style presents in a
// popover on a tablet: the cancel action is left out there and a tap outside runs its handler.

#include "UIViewController.h"

#include "Foundation/NSObjCRuntime.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class UIAlertAction;
class UIAlertController;
class _UIAlertContentView;
using UIAlertActionPtr = std::shared_ptr<UIAlertAction>;
using UIAlertControllerPtr = std::shared_ptr<UIAlertController>;

enum UIAlertActionStyle : NSInteger {
  UIAlertActionStyleDefault = 0,
  UIAlertActionStyleCancel = 1,
  UIAlertActionStyleDestructive = 2,
};

enum UIAlertControllerStyle : NSInteger {
  UIAlertControllerStyleActionSheet = 0,
  UIAlertControllerStyleAlert = 1,
};

class UIAlertAction {
public:
  using Handler = std::function<void(const UIAlertActionPtr &action)>;

  UIAlertAction(const QString &title, UIAlertActionStyle style, Handler handler);
  // actionWithTitle:style:handler:
  static UIAlertActionPtr actionWithTitleStyleHandler(const QString &title, UIAlertActionStyle style, Handler handler);

  QString title() const { return m_title; }
  UIAlertActionStyle style() const { return m_style; }

  // Platform layer: what a tap on the action runs.
  const Handler &handler() const { return m_handler; }

private:
  QString m_title;
  UIAlertActionStyle m_style;
  Handler m_handler;
};

class UIAlertController : public UIViewController {
public:
  // How wide the sheet style is in a popover.
  static constexpr CGFloat kPopoverWidth = 272;

  UIAlertController(const QString &title, const QString &message, UIAlertControllerStyle style);
  ~UIAlertController() override;
  // alertControllerWithTitle:message:preferredStyle:
  static UIAlertControllerPtr alertControllerWithTitleMessagePreferredStyle(const QString &title,
                                                                            const QString &message,
                                                                            UIAlertControllerStyle style);

  void setTitle(const QString &title) override;
  QString message() const { return m_message; }
  void setMessage(const QString &message);
  UIAlertControllerStyle preferredStyle() const { return m_style; }
  void addAction(const UIAlertActionPtr &action);
  const std::vector<UIAlertActionPtr> &actions() const { return m_actions; }

  CGSize preferredContentSize() const override;
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;

  // Platform layer: the button view of an action (null when it does not show), for tests.
  std::shared_ptr<UIView> buttonViewForAction(const UIAlertActionPtr &action) const;

private:
  bool inPopover() const;
  void updateButtons();
  void actionTapped(std::size_t index);
  UIAlertControllerPtr self() { return std::static_pointer_cast<UIAlertController>(shared_from_this()); }

  QString m_message;
  UIAlertControllerStyle m_style;
  std::vector<UIAlertActionPtr> m_actions;
  std::shared_ptr<_UIAlertContentView> m_content;
  UIViewPtr m_box;
  bool m_dismissing = false;
};
