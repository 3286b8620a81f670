#pragma once
// The in-session dates of a course, pushed by the course type picker. No Done: Back hands the
// view's dates over, and the picker reads them on its next appearance. It opens with the dates it
// is given; only without an end date does the end become the start plus the suggested weeks.

#include "Controllers/Teacher/EDInSessionDateChooserView.h"

#include "UIKit/UIScrollView.h"
#include "UIKit/UIViewController.h"

#include <optional>

class EDInSessionDateChooserViewController : public UIViewController {
public:
  // initWithStartDate:endDate:suggestedDuration: (0 weeks suggests 4).
  EDInSessionDateChooserViewController(const std::optional<NSDate> &startDate, const std::optional<NSDate> &endDate,
                                       int suggestedDuration);

  // As left with Back; none until then.
  const std::optional<NSDate> &startDate() const { return m_startDate; }
  const std::optional<NSDate> &endDate() const { return m_endDate; }
  int suggestedDuration() const { return m_suggestedDuration; }
  bool isCouseSettings() const { return m_courseSettings; }
  void setIsCouseSettings(bool courseSettings) { m_courseSettings = courseSettings; }
  const EDInSessionDateChooserViewPtr &dateChooserView() const { return m_dateChooserView; }
  const UIScrollViewPtr &scrollView();

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void backTapped();
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  std::optional<NSDate> m_startDate, m_endDate;
  int m_suggestedDuration = 4;
  bool m_courseSettings = false;
  bool m_contentBuilt = false; // the content is built once, on the first appearance
  EDInSessionDateChooserViewPtr m_dateChooserView;
  UIScrollViewPtr m_scrollView;
};
