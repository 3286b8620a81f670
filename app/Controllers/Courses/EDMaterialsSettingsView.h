#pragma once
// The per-course settings panel: "Get Updates" (or "Subscription" for a legacy collection), "Auto
// Download", "Mark All As Viewed" / "Unviewed", and "Add to Calendar" for courses whose due dates
// can go into the calendar. The panel writes the course's switches itself and tells its host; a
// save that fails is rolled back and the switch shows the stored value again. It lays out its own
// content and sets its content size; the host picks the frame.

#include "Shell/Controls/EDBorderedButton.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Shell/Views/EDLabel.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UISwitch.h"

#include "Foundation/NSNotificationCenter.h"

#include <memory>

class EDBaseCourse;
class EDMaterialsSettingsView;
using EDMaterialsSettingsViewPtr = std::shared_ptr<EDMaterialsSettingsView>;

inline const QString EDCourseSettingsSubscriptionDidChangeNotification =
    QStringLiteral("EDCourseSettingsSubscriptionDidChange");
inline const QString EDCourseSettingsNotificationCourseIDKey =
    QStringLiteral("EDCourseSettingsNotificationCourseIDKey");
inline const QString EDCourseSettingsNotificationSubscribedKey =
    QStringLiteral("EDCourseSettingsNotificationSubscribedKey");

class EDMaterialsSettingsViewDelegate {
public:
  virtual ~EDMaterialsSettingsViewDelegate() = default;
  // After a subscription change was saved (or tapped without a change), and when the offline note
  // comes or goes (the panel's height changes).
  virtual void materialSettingsViewSubscriptionChanged(EDMaterialsSettingsView *view) { (void)view; }
  virtual void materialSettingsViewAutodownloadChanged(EDMaterialsSettingsView *view) { (void)view; }
  virtual void materialSettingsViewMarkAllUnwatched(EDMaterialsSettingsView *view) { (void)view; }
  virtual void materialSettingsViewMarkAllWatched(EDMaterialsSettingsView *view) { (void)view; }
  virtual void materialSettingsViewDismiss(EDMaterialsSettingsView *view) { (void)view; }
};

class EDMaterialsSettingsView : public UIScrollView {
public:
  // Views are set up once shared: make them through the factory.
  static EDMaterialsSettingsViewPtr viewWithFrame(const CGRect &frame);
  explicit EDMaterialsSettingsView(const CGRect &frame);
  ~EDMaterialsSettingsView() override;
  // The scroll view's animation step shares the name.
  using UIView::frame;

  std::shared_ptr<EDMaterialsSettingsViewDelegate> settingsDelegate() const { return m_settingsDelegate.lock(); }
  void setSettingsDelegate(const std::weak_ptr<EDMaterialsSettingsViewDelegate> &delegate) {
    m_settingsDelegate = delegate;
  }
  std::shared_ptr<EDBaseCourse> course() const { return m_course.lock(); }
  void setCourse(const std::shared_ptr<EDBaseCourse> &course);

  // The course's stored value.
  bool subscribed() const;
  // Shows the state: wording, switch, the Auto Download and calendar rows faded in or out.
  void setSubscribed(bool subscribed);
  bool autodownload() const { return m_autodownload; }
  void setAutodownload(bool autodownload);
  bool addDueDatesToCalendar() const { return m_addDueDatesToCalendar; }
  void setAddDueDatesToCalendar(bool add);
  bool updatingCalendar() const { return m_updatingCalendar; }
  void setUpdatingCalendar(bool updating);
  bool displayCourseSettings() const { return m_displayCourseSettings; }

  // Mark All over the whole course, as the hosts without a list answer the buttons: every
  // material's viewed state, then the course's context saved (a failure logged).
  static void markAllMaterialsOfCourse(const std::shared_ptr<EDBaseCourse> &course, NSInteger viewed);

  // The switches' and buttons' actions.
  void subscriptionChanged();
  void autodownloadChanged();
  void dueDateSwitchChanged();
  void markButtonTapped(const UIButtonPtr &sender);
  void doneAction();

  void updateOfflineLabel();
  void updateAssignmentsFooterText();

  const UISwitchPtr &subscriptionSwitch();
  const UISwitchPtr &autoDownloadSwitch();
  const UISwitchPtr &dueDateSwitch();
  const UILabelPtr &subscriptionLabel();
  const UILabelPtr &autoDownloadLabel();
  const UILabelPtr &dueDateLabel();
  const UIActivityIndicatorViewPtr &dueDateSpinner();
  const EDLabelPtr &courseUpdatesHeaderLabel();
  const EDLabelPtr &courseMaterialsHeaderLabel();
  const EDLabelPtr &dueDateHeaderLabel();
  const EDLabelPtr &offlineLabel();
  const EDLabelPtr &subscriptionInfoLabel();
  const EDLabelPtr &dueDateInfoLabel();
  const UIButtonPtr &markAllButtonWatched();
  const UIButtonPtr &markAllButtonUnWatched();
  const UIViewPtr &ipadPopoverTitleBar();
  const UILabelPtr &ipadPopoverTitleLabel();
  const EDThemeNotebookPtr &theme();

  void layoutSubviews() override;

private:
  bool calendarSupported() const;
  // Saves the course's context; on failure the context is rolled back (logged) and NO answered.
  bool saveCourse(const std::shared_ptr<EDBaseCourse> &course);
  UIViewPtr hairline(UIViewPtr &slot, CGFloat height);
  UIViewPtr greyBand(UIViewPtr &slot);
  EDLabelPtr greyLabel(EDLabelPtr &slot, CGFloat fontSize, NSInteger lines);
  UISwitchPtr makeSwitch(UISwitchPtr &slot, bool on, UIControlEvents events, void (EDMaterialsSettingsView::*action)());
  UIButtonPtr makeMarkButton(UIButtonPtr &slot, const QString &titleKey);
  std::shared_ptr<EDMaterialsSettingsView> selfPtr();

  std::weak_ptr<EDMaterialsSettingsViewDelegate> m_settingsDelegate;
  std::weak_ptr<EDBaseCourse> m_course;
  bool m_autodownload = false;
  bool m_addDueDatesToCalendar = false;
  bool m_updatingCalendar = false;
  bool m_displayCourseSettings = true;
  bool m_shownSubscribed = false;
  EDThemeNotebookPtr m_theme;
  UIViewPtr m_ipadPopoverTitleBar;
  UILabelPtr m_ipadPopoverTitleLabel;
  UIViewPtr m_topBorder, m_topSubscriptionBorder, m_bottomSubscriptionBorder, m_topAutomaticDownloadBorder,
      m_bottomAutomaticDownloadBorder, m_topDueDateBorder, m_bottomDueDateBorder;
  UILabelPtr m_subscriptionLabel, m_autoDownloadLabel, m_dueDateLabel;
  UISwitchPtr m_subscriptionSwitch, m_autoDownloadSwitch, m_dueDateSwitch;
  UIActivityIndicatorViewPtr m_dueDateSpinner;
  EDLabelPtr m_courseUpdatesHeaderLabel, m_courseMaterialsHeaderLabel, m_dueDateHeaderLabel;
  EDLabelPtr m_offlineLabel, m_subscriptionInfoLabel, m_dueDateInfoLabel;
  UIButtonPtr m_markAllWatchedButton, m_markAllUnWatchedButton;
  UIViewPtr m_greyTopSeperatorView, m_greySeperatorView, m_greyBottomSeperatorView, m_dueDateBackgroundView;
  NSNotificationObserverToken m_reachabilityObserver;
};
