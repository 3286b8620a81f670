#include "Controllers/Teacher/EDLicenseChooserViewController.h"

#include "Network/LMRQXSession.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/LMRCourseService.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSAttributedString.h"
#include "Foundation/NSURL.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDataDetectors.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIPopoverBackgroundView.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kEDLicenseBack = QStringLiteral("didTapBack:");

UIColorPtr EDLicenseChooser_grey() { return UIColor::colorWithWhite(0x66 / 255.0, 1); }

UILabelPtr EDLicenseChooser_label(const UIFontPtr &font, const UIColorPtr &color, NSInteger lines) {
  auto label = std::make_shared<UILabel>(CGRectZero);
  label->setFont(font);
  label->setTextColor(color);
  label->setNumberOfLines(lines);
  return label;
}

CGRect EDLicenseChooser_fitted(const UILabelPtr &label, CGFloat x, CGFloat y, CGFloat width) {
  const CGSize size = label->sizeThatFits(CGSizeMake(width, CGFLOAT_MAX));
  return CGRectMake(x, y, std::round(std::min(size.width, width)), std::round(size.height));
}
} // namespace

// MARK: - Information

const UILabelPtr &EDLicenseInformationViewController::licenseTitle() {
  if (!m_licenseTitle) {
    m_licenseTitle = EDLicenseChooser_label(UIFont::boldSystemFontOfSize(16), UIColor::blackColor(), 0);
    m_licenseTitle->setLineBreakMode(NSLineBreakByWordWrapping);
    view()->addSubview(m_licenseTitle);
  }
  return m_licenseTitle;
}

const UILabelPtr &EDLicenseInformationViewController::licenseSymbol() {
  if (!m_licenseSymbol) {
    m_licenseSymbol = EDLicenseChooser_label(UIFont::systemFontOfSize(14), EDLicenseChooser_grey(), 1);
    view()->addSubview(m_licenseSymbol);
  }
  return m_licenseSymbol;
}

const UILabelPtr &EDLicenseInformationViewController::licenseDescription() {
  if (!m_licenseDescription) {
    m_licenseDescription = EDLicenseChooser_label(UIFont::systemFontOfSize(14), EDLicenseChooser_grey(), 0);
    view()->addSubview(m_licenseDescription);
  }
  return m_licenseDescription;
}

void EDLicenseInformationViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  licenseTitle()->setText(m_license ? m_license->name() : QString());
  licenseSymbol()->setText(m_license ? m_license->symbol() : QString());
  licenseDescription()->setText(m_license ? m_license->description() : QString());
  const CGRect title = EDLicenseChooser_fitted(licenseTitle(), 16, 10, 300);
  const CGSize symbolSize = licenseSymbol()->sizeThatFits(CGSizeMake(CGFLOAT_MAX, CGFLOAT_MAX));
  const CGRect symbol =
      CGRectMake(16, CGRectGetMaxY(title), std::round(symbolSize.width), std::round(symbolSize.height));
  const CGRect description = EDLicenseChooser_fitted(licenseDescription(), 16, CGRectGetMaxY(symbol), 300);
  CGFloat height = CGRectGetMaxY(description) + 10;
  // A short licence is centred in the smallest popover.
  const CGFloat shift = height < kMinimumHeight ? std::round((kMinimumHeight - height) / 2) : 0;
  height = std::max(height, kMinimumHeight);
  licenseTitle()->setFrame(CGRectOffset(title, 0, shift));
  licenseSymbol()->setFrame(CGRectOffset(symbol, 0, shift));
  licenseDescription()->setFrame(CGRectOffset(description, 0, shift));
  setPreferredContentSize(CGSizeMake(kWidth, height));
}

// MARK: - Chooser

void EDLicenseChooserViewController::viewDidLoad() {
  EDLicenseViewController::viewDidLoad();
  m_course = LMRQXSession::currentCourse();
  if (m_initialLicense) {
    m_selectedLicense = EDLicenseType::lookupLicenseFromShortName(m_initialLicense->shortName());
  } else {
    m_selectedLicense = m_course ? EDLicenseType::lookupLicenseFromShortName(m_course->license()) : nullptr;
    if (const auto delegate = m_delegate.lock()) delegate->didSelectLicense(m_selectedLicense);
  }
  // The list is placed under the bar by its own frame, not by insets.
  setAutomaticallyAdjustsScrollViewInsets(false);
  view()->setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
  tableView()->registerClassForCellReuseIdentifier<EDMaterialLicenseCell>(EDMaterialLicenseCell::kReuseIdentifier);
  footerLabel();
  navigationItem()->setTitle(NSLocalizedString(QStringLiteral("Choose a License")));
  navigationItem()->setLeftBarButtonItem(EDThemeNotebook::sharedTheme()->backButtonItemWithTitle(
      NSLocalizedString(QStringLiteral("Back")), self(), kEDLicenseBack));
}

const UITableViewPtr &EDLicenseChooserViewController::tableView() {
  if (!m_tableView) {
    m_tableView = std::make_shared<UITableView>(CGRectZero, UITableViewStylePlain);
    m_tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_tableView->setDelegate(std::weak_ptr<UITableViewDelegate>(self()));
    m_tableView->setDataSource(std::weak_ptr<UITableViewDataSource>(self()));
    m_tableView->layer()->setCornerRadius(5);
    m_tableView->setClipsToBounds(true);
    view()->addSubview(m_tableView);
  }
  return m_tableView;
}

NSAttributedStringPtr EDLicenseChooserViewController::localizedFooterString() {
  const QString text = NSLocalizedString(QStringLiteral("VisitCreativeCommons")).replace(QStringLiteral("%@"), kCreativeCommonsDomain);
  auto attributed = std::make_shared<NSAttributedString>(text)->mutableCopy();
  if (const qsizetype at = text.indexOf(kCreativeCommonsDomain); at >= 0)
    attributed->addAttribute(NSLinkAttributeName,
                             QVariant::fromValue(NSURL::URLWithString(QStringLiteral("https://") + kCreativeCommonsDomain + "/")),
                             NSMakeRange(NSUInteger(at), NSUInteger(kCreativeCommonsDomain.size())));
  return attributed;
}

const UITextViewPtr &EDLicenseChooserViewController::footerLabel() {
  if (!m_footerLabel) {
    m_footerLabel = std::make_shared<UITextView>(CGRectZero);
    m_footerLabel->setAttributedText(localizedFooterString());
    m_footerLabel->setDataDetectorTypes(UIDataDetectorTypeLink);
    m_footerLabel->setFont(UIFont::systemFontOfSize(14));
    m_footerLabel->setTextColor(EDLicenseChooser_grey());
    m_footerLabel->setTextAlignment(NSTextAlignmentLeft);
    m_footerLabel->setEditable(false);
    m_footerLabel->setScrollEnabled(false);
    m_footerLabel->setBackgroundColor(UIColor::clearColor());
    m_footerLabel->setDelegate(std::weak_ptr<UITextViewDelegate>(self()));
    view()->addSubview(m_footerLabel);
  }
  return m_footerLabel;
}

bool EDLicenseChooserViewController::shouldInteractWithURLInRange(const UITextViewPtr &, const NSURL &url, NSRange) {
  // Only web pages leave the application from here.
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
    if (const auto application = UIApplication::sharedApplication()) application->openURL(url);
  return false;
}

void EDLicenseChooserViewController::viewWillLayoutSubviews() {
  EDLicenseViewController::viewWillLayoutSubviews();
  const CGSize size = view()->bounds().size;
  const CGSize footer = footerLabel()->sizeThatFits(CGSizeMake(size.width - 70, CGFLOAT_MAX));
  // The list takes the height the footer leaves and scrolls when its rows do not fit.
  const CGFloat rows = kRowHeight * CGFloat(m_licenses.size());
  const CGFloat room = std::max<CGFloat>(kRowHeight, size.height - 71 - std::round(footer.height) - 20);
  const CGFloat height = std::min(rows, room);
  tableView()->setFrame(CGRectMake(26, 71, size.width - 52, height));
  tableView()->setScrollEnabled(rows > height);
  footerLabel()->setFrame(CGRectMake(40, 71 + height, std::round(footer.width), std::round(footer.height)));
}

void EDLicenseChooserViewController::viewWillDisappear(bool animated) {
  EDLicenseViewController::viewWillDisappear(animated);
  save();
}

void EDLicenseChooserViewController::reloadLicenseData() {
  m_course = LMRQXSession::currentCourse();
  m_selectedLicense = m_course ? EDLicenseType::lookupLicenseFromShortName(m_course->license()) : nullptr;
  m_courseSettingSelectedLicense.reset();
  if (m_tableView) m_tableView->reloadData();
}

bool EDLicenseChooserViewController::validateSave() {
  return m_courseSettings && m_course && m_courseSettingSelectedLicense &&
         m_courseSettingSelectedLicense->shortName() != m_course->license();
}

void EDLicenseChooserViewController::save() {
  if (!validateSave()) return;
  // A copy carries the new licence; the open course follows only through the service's re-fetch.
  const auto changed = std::dynamic_pointer_cast<LMRCourse>(m_course->deepCopy());
  if (!changed) return;
  changed->setLicense(m_courseSettingSelectedLicense->shortName());
  m_courseSettingSelectedLicense.reset();
  const std::weak_ptr<EDLicenseChooserViewController> weak = self();
  LMRCourseService().updateCourse(changed, [weak](const LMRCoursePtr &course, const NSErrorPtr &error) {
    if (const auto me = weak.lock(); me && !error && course) me->m_course = course;
  });
}

void EDLicenseChooserViewController::didTapBack() {
  if (const auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

bool EDLicenseChooserViewController::performActionWithSenderForEvent(const QString &action,
                                                                    const UIActionTargetPtr &sender,
                                                                    const std::shared_ptr<UIEvent> &event) {
  if (action == kEDLicenseBack) {
    didTapBack();
    return true;
  }
  return EDLicenseViewController::performActionWithSenderForEvent(action, sender, event);
}

EDLicenseTypePtr EDLicenseChooserViewController::licenseAt(const NSIndexPath &indexPath) const {
  const NSInteger row = indexPath.row();
  return row >= 0 && std::size_t(row) < m_licenses.size() ? m_licenses[std::size_t(row)] : nullptr;
}

NSInteger EDLicenseChooserViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger) {
  return NSInteger(m_licenses.size());
}

std::optional<CGFloat> EDLicenseChooserViewController::heightForRowAtIndexPath(const UITableViewPtr &,
                                                                               const NSIndexPath &) {
  return kRowHeight;
}

UITableViewCellPtr EDLicenseChooserViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                         const NSIndexPath &indexPath) {
  const auto cell = std::dynamic_pointer_cast<EDMaterialLicenseCell>(
      tableView->dequeueReusableCellWithIdentifierForIndexPath(EDMaterialLicenseCell::kReuseIdentifier, indexPath));
  const auto license = licenseAt(indexPath);
  if (!cell || !license) return cell;
  cell->setDelegate(std::weak_ptr<EDMaterialLicenseCellDelegate>(self()));
  cell->licenseTitle()->setText(license->name());
  cell->licenseSymbol()->setText(license->symbol());
  cell->setIsSelected(m_selectedLicense && license->shortName() == m_selectedLicense->shortName());
  cell->setNeedsLayout();
  return cell;
}

void EDLicenseChooserViewController::resetSelectionStates() {
  if (!m_tableView) return;
  for (const auto &cell : m_tableView->visibleCells())
    if (const auto row = std::dynamic_pointer_cast<EDMaterialLicenseCell>(cell)) {
      row->setIsSelected(false);
      row->setNeedsLayout();
    }
}

void EDLicenseChooserViewController::didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) {
  resetSelectionStates();
  const auto license = licenseAt(indexPath);
  if (m_courseSettings)
    m_courseSettingSelectedLicense = license;
  else if (const auto delegate = m_delegate.lock())
    delegate->didSelectLicense(license);
  if (const auto cell = std::dynamic_pointer_cast<EDMaterialLicenseCell>(tableView->cellForRowAtIndexPath(indexPath))) {
    cell->setIsSelected(true);
    cell->setNeedsLayout();
  }
}

void EDLicenseChooserViewController::didDeselectRowAtIndexPath(const UITableViewPtr &tableView,
                                                               const NSIndexPath &indexPath) {
  if (const auto cell = std::dynamic_pointer_cast<EDMaterialLicenseCell>(tableView->cellForRowAtIndexPath(indexPath))) {
    cell->setIsSelected(false);
    cell->setNeedsLayout();
  }
}

void EDLicenseChooserViewController::didTapLicenseInfoButton(const EDMaterialLicenseCellPtr &cell) {
  m_selectedCell = cell;
  const auto path = m_tableView ? m_tableView->indexPathForCell(cell) : std::nullopt;
  const auto license = path ? licenseAt(*path) : nullptr;
  if (!m_licenseInformationViewController)
    m_licenseInformationViewController = std::make_shared<EDLicenseInformationViewController>();
  m_licenseInformationViewController->setLicense(license);
  m_licenseInfoPopover = std::make_shared<UIPopoverController>(m_licenseInformationViewController);
  m_licenseInfoPopover->setDelegate(std::weak_ptr<UIPopoverControllerDelegate>(self()));
  const auto button = cell->infoButton();
  CGRect anchor = button->frame();
  anchor.origin.x += button->contentEdgeInsets().left;
  anchor = view()->convertRectFromView(anchor, cell);
  m_licenseInfoPopover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(anchor, view(),
                                                                                     UIPopoverArrowDirectionRight, true);
}

void EDLicenseChooserViewController::willRepositionPopoverToRectInView(const UIPopoverControllerPtr &popover, CGRect *rect,
                                                                       UIViewPtr *view) {
  if (popover != m_licenseInfoPopover || !m_selectedCell || !rect || !view) return;
  *rect = m_selectedCell->infoButton()->frame();
  *view = m_selectedCell;
}

bool EDLicenseChooserViewController::popoverControllerShouldDismissPopover(const UIPopoverControllerPtr &) {
  m_licenseInformationViewController.reset();
  return true;
}
