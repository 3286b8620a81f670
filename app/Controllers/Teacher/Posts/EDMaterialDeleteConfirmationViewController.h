#pragma once
// The popover the Materials tab shows from its trash item: what removal means for students, and
// one red button naming how many materials go. The tab removes them; this screen sends nothing.

#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIViewController.h"

#include <cstdint>
#include <memory>

class EDMaterialDeleteConfirmationDelegate {
public:
  virtual ~EDMaterialDeleteConfirmationDelegate() = default;
  virtual void didTapRemoveFromCourse() = 0;
};

class EDMaterialDeleteConfirmationViewController : public UIViewController {
public:
  static constexpr CGFloat kWidth = 300;
  static constexpr CGFloat kMessageWidth = 280;

  EDMaterialDeleteConfirmationViewController() = default;

  std::shared_ptr<EDMaterialDeleteConfirmationDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDMaterialDeleteConfirmationDelegate> &delegate) { m_delegate = delegate; }

  std::int32_t numberOfSelectedMaterials() const { return m_numberOfSelectedMaterials; }
  // The button's title carries the count in the current locale's digits and grouping.
  void setNumberOfSelectedMaterials(std::int32_t count);

  // Each made on first use and added to the view.
  const UILabelPtr &removeMessageLabel();
  const UIButtonPtr &removeFromCourseButton();
  const UIViewPtr &dividerView();

  // Stacks label, divider and button and sizes the popover to them.
  void layoutView();
  void didTapRemoveMaterialsFromCourse(const UIActionTargetPtr &sender);

  void viewWillLayoutSubviews() override;
  // The title goes while the popover fades; the next count sets it again.
  void viewWillDisappear(bool animated) override;

private:
  std::weak_ptr<EDMaterialDeleteConfirmationDelegate> m_delegate;
  std::int32_t m_numberOfSelectedMaterials = 0;
  UIButtonPtr m_removeFromCourseButton;
  UILabelPtr m_removeMessageLabel;
  UIViewPtr m_dividerView;
};

using EDMaterialDeleteConfirmationViewControllerPtr = std::shared_ptr<EDMaterialDeleteConfirmationViewController>;
