#pragma once
// The course settings panel in a popover under a bar button, as the tablet notebook pages show
// it: panel and popover made on first use from the course's current values, sized to the
// course's settings frame, and dropped together when the page goes away.

#include "Controllers/Courses/EDMaterialsSettingsView.h"

#include "UIKit/UINavigationBar.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UIResponder.h"

#include <memory>

class EDBaseCourse;

class EDCourseSettingsPopover {
public:
  // The panel's delegate is not retained.
  EDCourseSettingsPopover(std::shared_ptr<EDBaseCourse> course,
                          std::weak_ptr<EDMaterialsSettingsViewDelegate> settingsDelegate);
  ~EDCourseSettingsPopover();

  const EDMaterialsSettingsViewPtr &settingsView();
  const UIPopoverControllerPtr &settingsPopoverController();
  bool hasSettingsPopoverController() const { return m_popover != nullptr; }

  // Opens below the sender (a view in the bar), arrow up only.
  void presentFromSender(const UIActionTargetPtr &sender, const std::shared_ptr<UINavigationBar> &bar);
  // The course's settings frame again, animated.
  void resizeForCourse(const std::shared_ptr<EDBaseCourse> &course);
  void dismissAnimated(bool animated);
  // Dismissed, the panel taken out of its superview, both let go.
  void dropAnimated(bool animated);

private:
  std::shared_ptr<EDBaseCourse> m_course;
  std::weak_ptr<EDMaterialsSettingsViewDelegate> m_settingsDelegate;
  EDMaterialsSettingsViewPtr m_settingsView;
  UIPopoverControllerPtr m_popover;
};
