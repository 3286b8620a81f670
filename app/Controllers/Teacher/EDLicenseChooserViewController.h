#pragma once
// The licence chooser behind EDLicenseViewController's maker: the server's Creative Commons
// licences as rows, the chosen one marked, each row's info button showing the licence in a
// popover, and a link to the Creative Commons site under the list. In delegate mode a tap is
// reported at once; in course-settings mode the last tap is saved to the open course when the
// chooser goes, if it changed.

#include "Controllers/Teacher/Materials/EDLicenseViewController.h"
#include "Controllers/Teacher/Materials/EDMaterialLicenseCell.h"
#include "Teacher/LMRCourse.h"

#include "UIKit/UILabel.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITextView.h"

#include <memory>
#include <vector>

class EDLicenseInformationViewController : public UIViewController {
public:
  static constexpr CGFloat kWidth = 320;
  static constexpr CGFloat kMinimumHeight = 64;

  const EDLicenseTypePtr &license() const { return m_license; }
  void setLicense(const EDLicenseTypePtr &license) { m_license = license; }
  bool isLastCell() const { return m_isLastCell; }
  void setIsLastCell(bool last) { m_isLastCell = last; }
  const UILabelPtr &licenseTitle();
  const UILabelPtr &licenseSymbol();
  const UILabelPtr &licenseDescription();

  void viewDidLoad() override;

private:
  EDLicenseTypePtr m_license;
  bool m_isLastCell = false;
  UILabelPtr m_licenseTitle, m_licenseSymbol, m_licenseDescription;
};

class EDLicenseChooserViewController : public EDLicenseViewController,
                                       public EDMaterialLicenseCellDelegate,
                                       public UIPopoverControllerDelegate,
                                       public UITableViewDataSource,
                                       public UITableViewDelegate,
                                       public UITextViewDelegate {
public:
  static constexpr CGFloat kRowHeight = 54;
  static inline const QString kCreativeCommonsDomain = QStringLiteral("creativecommons.org");

  // initWithLicenseTypeSelected:; nil as init does.
  explicit EDLicenseChooserViewController(EDLicenseTypePtr selected = nullptr) : m_initialLicense(std::move(selected)) {}

  void setDelegate(const std::weak_ptr<EDMaterialLicenseViewControllerDelegate> &delegate) override { m_delegate = delegate; }
  void setLicenses(const std::vector<EDLicenseTypePtr> &licenses) override { m_licenses = licenses; }
  const std::vector<EDLicenseTypePtr> &licenses() const { return m_licenses; }
  bool isCourseSettings() const { return m_courseSettings; }
  void setIsCourseSettings(bool courseSettings) { m_courseSettings = courseSettings; }
  const EDLicenseTypePtr &selectedLicense() const { return m_selectedLicense; }
  const EDLicenseTypePtr &courseSettingSelectedLicense() const { return m_courseSettingSelectedLicense; }
  const LMRCoursePtr &course() const { return m_course; }
  const UITableViewPtr &tableView();
  const UITextViewPtr &footerLabel();
  const std::shared_ptr<UIPopoverController> &licenseInfoPopover() const { return m_licenseInfoPopover; }
  const std::shared_ptr<EDLicenseInformationViewController> &licenseInformationViewController() const {
    return m_licenseInformationViewController;
  }

  static NSAttributedStringPtr localizedFooterString();
  // The open course again, its licence shown as chosen; a tap before it is forgotten.
  void reloadLicenseData();
  bool validateSave();
  void save();
  void didTapBack();
  void resetSelectionStates();

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void viewWillDisappear(bool animated) override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  void didTapLicenseInfoButton(const EDMaterialLicenseCellPtr &cell) override;
  bool popoverControllerShouldDismissPopover(const UIPopoverControllerPtr &popover) override;
  void willRepositionPopoverToRectInView(const UIPopoverControllerPtr &popover, CGRect *rect, UIViewPtr *view) override;

  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void didDeselectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  bool shouldInteractWithURLInRange(const UITextViewPtr &textView, const NSURL &url, NSRange range) override;

private:
  std::shared_ptr<EDLicenseChooserViewController> self() {
    return std::static_pointer_cast<EDLicenseChooserViewController>(shared_from_this());
  }
  EDLicenseTypePtr licenseAt(const NSIndexPath &indexPath) const;

  std::weak_ptr<EDMaterialLicenseViewControllerDelegate> m_delegate;
  EDLicenseTypePtr m_initialLicense;
  std::vector<EDLicenseTypePtr> m_licenses;
  bool m_courseSettings = false;
  EDLicenseTypePtr m_selectedLicense;
  UITableViewPtr m_tableView;
  UITextViewPtr m_footerLabel;
  std::shared_ptr<UIPopoverController> m_licenseInfoPopover;
  std::shared_ptr<EDLicenseInformationViewController> m_licenseInformationViewController;
  LMRCoursePtr m_course;
  EDMaterialLicenseCellPtr m_selectedCell;
  EDLicenseTypePtr m_courseSettingSelectedLicense;
};
