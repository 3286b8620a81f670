#pragma once
// A tablet window with a root controller, a content controller that logs its appearance, a
// delegate that records what it is asked, and taps through the application's event path.

#include "UIViewControllerTestTrace.h"

#include "UIKit/PlatformInput.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIPopoverController.h"

#include <optional>

namespace lumora::test {

class RecordingPopoverDelegate : public UIPopoverControllerDelegate {
public:
  bool popoverControllerShouldDismissPopover(const UIPopoverControllerPtr &) override {
    calls.append(QStringLiteral("should"));
    return allowDismiss;
  }
  void popoverControllerDidDismissPopover(const UIPopoverControllerPtr &p) override {
    calls.append(QStringLiteral("did"));
    if (onDidDismiss) onDidDismiss(p);
  }
  void willRepositionPopoverToRectInView(const UIPopoverControllerPtr &, CGRect *rect, UIViewPtr *view) override {
    calls.append(QStringLiteral("reposition"));
    askedRect = *rect;
    askedView = *view;
    if (newRect) *rect = *newRect;
    if (newView) *view = newView;
  }

  QStringList calls;
  bool allowDismiss = true;
  std::function<void(const UIPopoverControllerPtr &)> onDidDismiss;
  CGRect askedRect = CGRectNull;
  UIViewPtr askedView;
  std::optional<CGRect> newRect;
  UIViewPtr newView;
};

class PopoverTest : public ControllerTest {
protected:
  void SetUp() override {
    ControllerTest::SetUp();
    platform::resetTouches();
    root = showRoot();
    root->view()->setBackgroundColor(UIColor::whiteColor());
    delegate = std::make_shared<RecordingPopoverDelegate>();
  }
  void TearDown() override {
    platform::resetTouches();
    ControllerTest::TearDown();
  }

  // A popover of a content controller that prefers `size`, with the recording delegate.
  UIPopoverControllerPtr makePopover(CGSize size = {320, 200}, const QString &name = QStringLiteral("content")) {
    auto content = make(name);
    content->setPreferredContentSize(size);
    auto popover = std::make_shared<UIPopoverController>(content);
    popover->setDelegate(delegate);
    return popover;
  }
  // A view of the root at `frame` to anchor at.
  UIViewPtr addAnchor(const CGRect &frame) {
    auto anchor = std::make_shared<UIView>(frame);
    root->view()->addSubview(anchor);
    return anchor;
  }
  void tap(CGPoint point) {
    UIEventGenerator(window).tap(point);
    advance(1);
  }
  static CGRect inWindow(const UIViewPtr &view) { return view->convertRectToView(view->bounds(), nullptr); }

  std::shared_ptr<Traced> root;
  std::shared_ptr<RecordingPopoverDelegate> delegate;
};

} // namespace lumora::test
