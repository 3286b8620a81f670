#pragma once
// A small table in a popover that picks a day (date mode) or a start and an end position inside
// a material (start/end mode), with an optional remove row. The values stay here until Done or
// the remove row reports them; Cancel reports nothing.

#include "Controllers/Teacher/Info/EDDateTimePickerTableViewCell.h"

#include "Foundation/NSDate.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UITableViewController.h"

#include <memory>
#include <optional>

class EDDateTimePickerViewController;
using EDDateTimePickerViewControllerPtr = std::shared_ptr<EDDateTimePickerViewController>;

class EDDateTimePickerViewControllerDelegate {
public:
  virtual ~EDDateTimePickerViewControllerDelegate() = default;
  // dateTimePickerViewController:didSelectDate: (optional); no date asks the caller to remove it.
  virtual void dateTimePickerViewControllerDidSelectDate(const EDDateTimePickerViewControllerPtr &picker,
                                                         const std::optional<NSDate> &date) {
    (void)picker, (void)date;
  }
  // dateTimePickerViewController:didSelectStartTime:endTime: (optional); −1 and −1 ask the caller
  // to remove the times.
  virtual void dateTimePickerViewControllerDidSelectStartTimeEndTime(const EDDateTimePickerViewControllerPtr &picker,
                                                                     double startTime, double endTime) {
    (void)picker, (void)startTime, (void)endTime;
  }
};

class EDDateTimePickerViewController : public UITableViewController, public EDDateTimePickerTableViewCellDelegate {
public:
  enum Mode : int { ModeDate = 1, ModeStartEnd = 2 };
  // Which time wheel is open (bits of visibleElements).
  enum Wheel : int { StartWheel = 1, EndWheel = 2 };
  static inline const QString kCellIdentifier = QStringLiteral("EDDateTimePickerTableViewCell");
  static constexpr CGFloat kWidth = 340;
  static constexpr CGFloat kMaxHeight = 540;

  // initWithMode:
  explicit EDDateTimePickerViewController(int mode);

  std::shared_ptr<EDDateTimePickerViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDDateTimePickerViewControllerDelegate> &delegate) { m_delegate = delegate; }

  int mode() const { return m_mode; }
  int visibleElements() const { return m_visibleElements; }
  bool showDeleteButton() const { return m_showDeleteButton; }
  void setShowDeleteButton(bool show);
  const std::optional<NSDate> &date() const { return m_date; }
  // In date mode the shown date wheel turns to it as well.
  void setDate(const std::optional<NSDate> &date);
  double startTime() const { return m_startTime; }
  void setStartTime(double seconds);
  double endTime() const { return m_endTime; }
  void setEndTime(double seconds);
  double maxEndTime() const { return m_maxEndTime; }
  void setMaxEndTime(double seconds);

  // Made on first read: a white popover of a navigation controller around this picker. The
  // popover holds the picker; the picker holds it only while it shows.
  UIPopoverControllerPtr popover();

  void doneButtonTapped();
  void cancelButtonTapped();
  void deleteButtonTapped();
  void dateChanged();

  void configureCellAtIndexPath(const EDDateTimePickerTableViewCellPtr &cell, const NSIndexPath &indexPath);
  void reconfigureCells();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView,
                                                 const NSIndexPath &indexPath) override;
  void willDisplayCellForRowAtIndexPath(const UITableViewPtr &tableView, const UITableViewCellPtr &cell,
                                        const NSIndexPath &indexPath) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

  void dateTimePickerTableViewCellDidUpdateTimeInterval(const EDDateTimePickerTableViewCellPtr &cell,
                                                        double timeInterval) override;

private:
  EDDateTimePickerViewControllerPtr self() {
    return std::static_pointer_cast<EDDateTimePickerViewController>(shared_from_this());
  }
  void configureAsDatePicker(const EDDateTimePickerTableViewCellPtr &cell, const std::optional<NSDate> &date);
  void configureAsTimePicker(const EDDateTimePickerTableViewCellPtr &cell, double timeInterval,
                             double maxTimeInterval);
  void configureAsLabel(const EDDateTimePickerTableViewCellPtr &cell, const QString &name, const QString &value,
                        bool highlighted);
  void configureAsButton(const EDDateTimePickerTableViewCellPtr &cell, const QString &name);
  void reloadIfLoaded();
  void dismiss();

  std::weak_ptr<EDDateTimePickerViewControllerDelegate> m_delegate;
  int m_mode;
  int m_visibleElements = StartWheel;
  bool m_showDeleteButton = false;
  std::optional<NSDate> m_date;
  double m_startTime = 0, m_endTime = 0, m_maxEndTime = 0;
  std::weak_ptr<UIPopoverController> m_popover;
  UIPopoverControllerPtr m_shownPopover;
};
