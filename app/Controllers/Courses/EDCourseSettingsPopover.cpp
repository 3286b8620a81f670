#include "Controllers/Courses/EDCourseSettingsPopover.h"

#include "Library/EDUtil.h"
#include "Model/EDBaseCourse.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIViewController.h"

EDCourseSettingsPopover::EDCourseSettingsPopover(std::shared_ptr<EDBaseCourse> course,
                                                 std::weak_ptr<EDMaterialsSettingsViewDelegate> settingsDelegate)
    : m_course(std::move(course)), m_settingsDelegate(std::move(settingsDelegate)) {}

EDCourseSettingsPopover::~EDCourseSettingsPopover() {
  if (m_settingsView) m_settingsView->setSettingsDelegate({});
}

const EDMaterialsSettingsViewPtr &EDCourseSettingsPopover::settingsView() {
  if (!m_settingsView) {
    m_settingsView = EDMaterialsSettingsView::viewWithFrame(EDUtil::subscriptionFrameForCourse(m_course));
    m_settingsView->setCourse(m_course);
    m_settingsView->setSettingsDelegate(m_settingsDelegate);
    m_settingsView->setSubscribed(m_course && m_course->subscribed());
    m_settingsView->setAutodownload(m_course && m_course->autoDownload());
  }
  return m_settingsView;
}

const UIPopoverControllerPtr &EDCourseSettingsPopover::settingsPopoverController() {
  if (!m_popover) {
    auto content = std::make_shared<UIViewController>();
    content->setView(settingsView());
    m_popover = std::make_shared<UIPopoverController>(content);
    m_popover->setBackgroundColor(UIColor::whiteColor());
  }
  return m_popover;
}

void EDCourseSettingsPopover::presentFromSender(const UIActionTargetPtr &sender,
                                                const std::shared_ptr<UINavigationBar> &bar) {
  const auto view = std::dynamic_pointer_cast<UIView>(sender);
  if (!view || !bar) return;
  settingsView()->setNeedsLayout();
  const auto &popover = settingsPopoverController();
  popover->setPopoverContentSizeAnimated(EDUtil::subscriptionFrameForCourse(m_course).size, false);
  popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(view->convertRectToView(view->bounds(), bar),
                                                                        bar, UIPopoverArrowDirectionUp, true);
}

void EDCourseSettingsPopover::resizeForCourse(const std::shared_ptr<EDBaseCourse> &course) {
  settingsPopoverController()->setPopoverContentSizeAnimated(EDUtil::subscriptionFrameForCourse(course).size, true);
}

void EDCourseSettingsPopover::dismissAnimated(bool animated) {
  if (m_popover) m_popover->dismissPopoverAnimated(animated);
}

void EDCourseSettingsPopover::dropAnimated(bool animated) {
  dismissAnimated(animated);
  m_popover.reset();
  if (m_settingsView) {
    m_settingsView->removeFromSuperview();
    m_settingsView->setSettingsDelegate({});
    m_settingsView.reset();
  }
}
