#pragma once
// The course type choice: Self-Paced with its length or In-Session with its dates. A tapped row
// is checked and pushes the screen that sets its values; coming back takes them. Its users read
// its state and write it themselves; in course-settings mode the type is locked and the values
// go to the delegate on every appearance.

#include "Controllers/Teacher/EDCourseTypePickerView.h"
#include "Controllers/Teacher/EDInSessionDateChooserViewController.h"
#include "Controllers/Teacher/EDSelfPacedLengthSelectorViewController.h"

#include "UIKit/UIScrollView.h"
#include "UIKit/UIViewController.h"

#include <memory>
#include <optional>

class EDCourseTypePickerViewDelegate {
public:
  virtual ~EDCourseTypePickerViewDelegate() = default;
  virtual void didUpdateCourseTypeSelfPaced(int weeks) { (void)weeks; }
  virtual void didUpdateCourseTypeInSession(const NSDate &startDate, const NSDate &endDate) {
    (void)startDate, (void)endDate;
  }
};

class EDCourseTypePickerViewController : public UIViewController {
public:
  EDCourseTypePickerViewController() = default;
  // initWithDefaultDuration:startDate:endDate:.
  EDCourseTypePickerViewController(int duration, const std::optional<NSDate> &startDate,
                                   const std::optional<NSDate> &endDate);

  std::shared_ptr<EDCourseTypePickerViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDCourseTypePickerViewDelegate> &delegate) { m_delegate = delegate; }
  int duration() const { return m_duration; }
  void setDuration(int weeks);
  const std::optional<NSDate> &startDate() const { return m_startDate; }
  void setStartDate(const std::optional<NSDate> &date);
  const std::optional<NSDate> &endDate() const { return m_endDate; }
  void setEndDate(const std::optional<NSDate> &date);
  bool isCourseSettings() const { return m_courseSettings; }
  void setIsCourseSettings(bool courseSettings) { m_courseSettings = courseSettings; }
  const QString &navigationTitle() const { return m_navigationTitle; }
  void setNavigationTitle(const QString &title) { m_navigationTitle = title; }

  void selectSelfPaced();
  void selectInSession();
  void setSelfPaceWithDuration(int weeks);
  void setInSessionWithStartDate(const std::optional<NSDate> &startDate, const std::optional<NSDate> &endDate);
  bool isSelfPaced();
  bool isInSession();
  // "Self-Paced, 6 Weeks" or "In-Session, …" for a summary row.
  QString singleLinePickerDescription();
  void setIsFormEntryEnabled(bool enabled);

  const std::shared_ptr<EDSelfPacedLengthSelectorViewController> &selfPacedLengthSelectorVC();
  const std::shared_ptr<EDInSessionDateChooserViewController> &inSessionLengthSelectorVC();
  const EDCourseTypePickerViewPtr &pickerView();
  const UIScrollViewPtr &scrollView();

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void viewWillAppear(bool animated) override;
  void didTapBack();
  void selfPacedTapped();
  void inSessionTapped();
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  std::weak_ptr<EDCourseTypePickerViewDelegate> m_delegate;
  int m_duration = 0;
  std::optional<NSDate> m_startDate, m_endDate;
  bool m_courseSettings = false;
  QString m_navigationTitle;
  std::shared_ptr<EDSelfPacedLengthSelectorViewController> m_selfPacedLengthSelectorVC;
  std::shared_ptr<EDInSessionDateChooserViewController> m_inSessionLengthSelectorVC;
  EDCourseTypePickerViewPtr m_pickerView;
  UIScrollViewPtr m_scrollView;
};
