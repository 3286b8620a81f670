#include "Controllers/Teacher/Materials/EDEditMetadataViewController.h"

#include "Shell/Categories/NSError+EDErrorExtensions.h"
#include "Shell/Categories/UIColor+LMR.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Shell/UIAlertView+BlockBased.h"
#include "Teacher/NSString+LMR.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

#include <cmath>

namespace {
const QString kEDEditMetadataCancel = QStringLiteral("didTapCancel:");
const QString kEDEditMetadataSave = QStringLiteral("didTapSave:");
const QString kEDEditMetadataLicense = QStringLiteral("didTapLicense:");
const QString kEDEditMetadataExplicit = QStringLiteral("explicitChanged:");
const QString kEDEditMetadataValidate = QStringLiteral("validateNameField:");
constexpr CGFloat kEDEditMetadataWidth = 540;

QString EDEditMetadata_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

CGRect EDEditMetadata_integral(CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
  return CGRectMake(std::round(x), std::round(y), std::round(width), std::round(height));
}
} // namespace

EDEditMetadataViewController::EDEditMetadataViewController() : m_service(std::make_shared<LMRMaterialService>()) {
  setEdgesForExtendedLayout(UIRectEdgeNone);
}

std::shared_ptr<EDEditMetadataViewController> EDEditMetadataViewController::me() {
  return std::static_pointer_cast<EDEditMetadataViewController>(shared_from_this());
}

qsizetype EDEditMetadataViewController::validateStringLength(const QString &text) {
  qsizetype from = 0, to = text.size();
  while (from < to && (text[from] == u' ' || text[from] == u'\t')) ++from;
  while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t')) --to;
  return to - from;
}

// Views.

const UIScrollViewPtr &EDEditMetadataViewController::scrollView() {
  if (!m_scrollView) {
    m_scrollView = std::make_shared<UIScrollView>(CGRectMake(0, 0, kEDEditMetadataWidth, 620));
  }
  return m_scrollView;
}

const UIViewPtr &EDEditMetadataViewController::materialHeaderWrapper() {
  if (!m_materialHeaderWrapper) {
    m_materialHeaderWrapper = std::make_shared<UIView>(CGRectMake(30, 30, 480, 88));
    m_materialHeaderWrapper->setBackgroundColor(UIColor::whiteColor());
    m_materialHeaderWrapper->layer()->setCornerRadius(5);
  }
  return m_materialHeaderWrapper;
}

const EDCellTextFieldPtr &EDEditMetadataViewController::materialNameField() {
  if (!m_materialNameField) {
    m_materialNameField = EDCellTextField::make(CGRectMake(5, 0, 470, 40), EDEditMetadata_text("Name"));
    m_materialNameField->setTopBorderHidden(true);
    m_materialNameField->setBorderInsets(UIEdgeInsetsMake(0, 12, 0, 0));
    m_materialNameField->rightTextField()->addTargetActionForControlEvents(
        std::static_pointer_cast<UIActionTarget>(me()), kEDEditMetadataValidate, UIControlEventEditingChanged);
  }
  return m_materialNameField;
}

const EDCellTextFieldPtr &EDEditMetadataViewController::materialAuthorField() {
  if (!m_materialAuthorField) {
    m_materialAuthorField = EDCellTextField::make(CGRectMake(5, 40, 470, 40), EDEditMetadata_text("Author"));
    m_materialAuthorField->setTopBorderHidden(true);
    m_materialAuthorField->setBottomBorderHidden(true);
    m_materialAuthorField->rightTextField()->addTargetActionForControlEvents(
        std::static_pointer_cast<UIActionTarget>(me()), kEDEditMetadataValidate, UIControlEventEditingChanged);
  }
  return m_materialAuthorField;
}

const UILabelPtr &EDEditMetadataViewController::descriptionLabel() {
  if (!m_descriptionLabel) {
    m_descriptionLabel = std::make_shared<UILabel>();
    m_descriptionLabel->setText(EDEditMetadata_text("Description"));
    m_descriptionLabel->setFont(UIFont::systemFontOfSize(18));
    m_descriptionLabel->setTextColor(LMR::colorWithHexValue(0x666566));
  }
  return m_descriptionLabel;
}

const UITextViewPtr &EDEditMetadataViewController::materialDescriptionTextView() {
  if (!m_materialDescriptionTextView) {
    m_materialDescriptionTextView = std::make_shared<UITextView>();
    m_materialDescriptionTextView->setBackgroundColor(UIColor::whiteColor());
    m_materialDescriptionTextView->layer()->setCornerRadius(5);
    m_materialDescriptionTextView->setFont(UIFont::systemFontOfSize(16));
    m_materialDescriptionTextView->setTextContainerInset(UIEdgeInsetsMake(5, 5, 5, 5));
    m_materialDescriptionTextView->setDelegate(std::static_pointer_cast<UITextViewDelegate>(me()));
  }
  return m_materialDescriptionTextView;
}

const UIViewPtr &EDEditMetadataViewController::explicitMaterialWrapper() {
  if (!m_explicitMaterialWrapper) {
    m_explicitMaterialWrapper = std::make_shared<UIView>();
    m_explicitMaterialWrapper->setBackgroundColor(UIColor::whiteColor());
    m_explicitMaterialWrapper->layer()->setCornerRadius(5);
  }
  return m_explicitMaterialWrapper;
}

const UILabelPtr &EDEditMetadataViewController::explicitMaterialLabel() {
  if (!m_explicitMaterialLabel) {
    m_explicitMaterialLabel = std::make_shared<UILabel>();
    m_explicitMaterialLabel->setText(EDEditMetadata_text("Contains Explicit Material"));
    m_explicitMaterialLabel->setFont(UIFont::systemFontOfSize(17));
    m_explicitMaterialLabel->setTextColor(LMR::colorWithHexValue(0x666566));
  }
  return m_explicitMaterialLabel;
}

const UISwitchPtr &EDEditMetadataViewController::explicitMaterialSwitch() {
  if (!m_explicitMaterialSwitch) {
    m_explicitMaterialSwitch = std::make_shared<UISwitch>();
    m_explicitMaterialSwitch->addTargetActionForControlEvents(std::static_pointer_cast<UIActionTarget>(me()),
                                                              kEDEditMetadataExplicit, UIControlEventValueChanged);
  }
  return m_explicitMaterialSwitch;
}

const EDCellButtonPtr &EDEditMetadataViewController::chooseLicenseButton() {
  if (!m_chooseLicenseButton) {
    m_chooseLicenseButton = EDCellButton::buttonWithTitle(EDEditMetadata_text("License"));
    m_chooseLicenseButton->setTitleColor(LMR::colorWithHexValue(0x666566));
    m_chooseLicenseButton->setRightPlaceholderText(EDEditMetadata_text("Choose a License"));
    m_chooseLicenseButton->setRightTitleTextColor(LMR::colorWithHexValue(0xB3B2B2));
    m_chooseLicenseButton->setIsShowCarrot(true);
    m_chooseLicenseButton->setIsTopBorderHidden(true);
    m_chooseLicenseButton->setIsBottomBorderHidden(true);
    m_chooseLicenseButton->setBackgroundColor(UIColor::whiteColor());
    m_chooseLicenseButton->layer()->setCornerRadius(5);
    m_chooseLicenseButton->addTargetActionForControlEvents(std::static_pointer_cast<UIActionTarget>(me()),
                                                           kEDEditMetadataLicense, UIControlEventTouchUpInside);
  }
  return m_chooseLicenseButton;
}

const UIBarButtonItemPtr &EDEditMetadataViewController::cancelBarButtonItem() {
  if (!m_cancelBarButtonItem)
    m_cancelBarButtonItem = std::make_shared<UIBarButtonItem>(
        UIBarButtonSystemItemCancel, std::static_pointer_cast<UIActionTarget>(me()), kEDEditMetadataCancel);
  return m_cancelBarButtonItem;
}

const EDNetworkBarButtonItemPtr &EDEditMetadataViewController::saveBarButtonItem() {
  if (!m_saveBarButtonItem) {
    m_saveBarButtonItem = EDNetworkBarButtonItem::itemWithBarButtonSystemItem(
        UIBarButtonSystemItemSave, std::static_pointer_cast<UIActionTarget>(me()), kEDEditMetadataSave);
    m_saveBarButtonItem->setEnabled(false);
  }
  return m_saveBarButtonItem;
}

const EDLoadingViewPtr &EDEditMetadataViewController::loadingView() {
  if (!m_loadingView) {
    m_loadingView = EDLoadingView::viewWithFrame(view()->bounds());
    m_loadingView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_loadingView->layer()->setOpacity(0);
    // Transparent, it lets the form be used.
    m_loadingView->setUserInteractionEnabled(false);
  }
  return m_loadingView;
}

// Loading and layout.

void EDEditMetadataViewController::loadView() {
  UIViewController::loadView();
  const auto root = view();
  root->setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
  root->addSubview(scrollView());
  scrollView()->addSubview(materialHeaderWrapper());
  materialHeaderWrapper()->addSubview(materialNameField());
  materialHeaderWrapper()->addSubview(materialAuthorField());
  scrollView()->addSubview(descriptionLabel());
  scrollView()->addSubview(materialDescriptionTextView());
  scrollView()->addSubview(explicitMaterialWrapper());
  explicitMaterialWrapper()->addSubview(explicitMaterialSwitch());
  explicitMaterialWrapper()->addSubview(explicitMaterialLabel());
  scrollView()->addSubview(chooseLicenseButton());
  setupNavigationbar();
}

void EDEditMetadataViewController::setupNavigationbar() {
  navigationItem()->setTitle(EDEditMetadata_text("Edit Material Info"));
  navigationItem()->setLeftBarButtonItem(cancelBarButtonItem());
  navigationItem()->setRightBarButtonItem(saveBarButtonItem());
}

UIViewPtr EDEditMetadataViewController::overlayHost() {
  // The overlay covers the navigation bar too, so Save cannot be tapped twice.
  if (const auto parent = parentViewController()) return parent->view();
  return view();
}

void EDEditMetadataViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  // The sheet's height under its bar: a scroll view resized from a full-screen first view would
  // end above the licence row and take no touches there.
  scrollView()->setFrame(view()->bounds());
  const CGRect header = materialHeaderWrapper()->frame();
  descriptionLabel()->setFrame(EDEditMetadata_integral(30, CGRectGetMaxY(header) + 22, 480, 30));
  materialDescriptionTextView()->setFrame(
      EDEditMetadata_integral(30, CGRectGetMaxY(descriptionLabel()->frame()) + 5, 480, 128));
  explicitMaterialWrapper()->setFrame(
      EDEditMetadata_integral(30, CGRectGetMaxY(materialDescriptionTextView()->UIView::frame()) + 30, 480, 44));
  const CGRect wrapper = explicitMaterialWrapper()->frame();
  const CGSize switchSize = explicitMaterialSwitch()->frame().size;
  const CGFloat switchX = CGRectGetMaxX(wrapper) - switchSize.width - 40;
  explicitMaterialSwitch()->setFrame(EDEditMetadata_integral(switchX, 6, switchSize.width, switchSize.height));
  explicitMaterialLabel()->setFrame(EDEditMetadata_integral(10, 0, switchX - 15, 40));
  chooseLicenseButton()->setFrame(EDEditMetadata_integral(30, CGRectGetMaxY(wrapper) + 30, 480, 44));
  chooseLicenseButton()->setHidden(m_material && m_material->isWebLink());

  const UIViewPtr host = overlayHost();
  if (loadingView()->superview() != host) host->addSubview(loadingView());
  CGRect frame = loadingView()->frame();
  frame.size = host->bounds().size;
  loadingView()->setFrame(frame);
}

void EDEditMetadataViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  m_keyboard.start(view(), scrollView());
}

void EDEditMetadataViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  m_keyboard.stop();
}

// Filling.

void EDEditMetadataViewController::setMaterial(const LMRMaterialPtr &material) {
  view();
  m_licenses = EDLicenseType::getLicenses();
  m_material = material;
  m_switchTouched = false;
  materialNameField()->rightTextField()->setText(material ? material->name() : QString());
  materialAuthorField()->rightTextField()->setText(material ? material->artistName() : QString());
  m_filledDescription = material && !LMR::isEmptyString(material->description())
                            ? LMR::stringByDecodingMaterialDescriptionHTML(material->description())
                            : QStringLiteral("");
  materialDescriptionTextView()->setText(m_filledDescription);
  explicitMaterialSwitch()->setOn(material && material->isExplicit().toBool());
  m_currentLicense.reset();
  if (material)
    for (const auto &license : m_licenses)
      if (!material->licenseType().isEmpty() && license->shortName() == material->licenseType()) {
        m_currentLicense = license;
        break;
      }
  showLicense(m_currentLicense);
  updateNavigationbar();
}

void EDEditMetadataViewController::showLicense(const EDLicenseTypePtr &license) {
  chooseLicenseButton()->setRightTitleText(
      !license ? QString() : !license->symbol().isEmpty() ? license->symbol() : license->name());
}

// Validation.

bool EDEditMetadataViewController::isDirty() const {
  if (!m_material || !m_explicitMaterialSwitch) return false;
  const QVariant flag = m_material->isExplicit();
  // Without a stored flag any touch of the switch is a change the server has not seen.
  const bool switchDiffers = flag.isValid() ? flag.toBool() != m_explicitMaterialSwitch->isOn() : m_switchTouched;
  const QString chosen = m_currentLicense ? m_currentLicense->shortName() : QString();
  return switchDiffers || chosen != m_material->licenseType();
}

bool EDEditMetadataViewController::readyForSave() const {
  if (m_saving || !m_materialNameField || !m_material) return false;
  const QString name = m_materialNameField->rightTextField()->text();
  if (validateStringLength(name) == 0) return false;
  if (isDirty()) return true;
  return name != m_material->name() || m_materialAuthorField->rightTextField()->text() != m_material->artistName() ||
         m_materialDescriptionTextView->text() != m_filledDescription;
}

void EDEditMetadataViewController::updateNavigationbar() { saveBarButtonItem()->setEnabled(readyForSave()); }

void EDEditMetadataViewController::validateNameField() { updateNavigationbar(); }

bool EDEditMetadataViewController::shouldChangeTextInRangeReplacementText(const UITextViewPtr &, NSRange,
                                                                          const QString &) {
  updateNavigationbar();
  return true;
}

void EDEditMetadataViewController::textViewDidChange(const UITextViewPtr &) { updateNavigationbar(); }

void EDEditMetadataViewController::explicitChanged() {
  m_switchTouched = true;
  updateNavigationbar();
}

void EDEditMetadataViewController::didSelectLicense(const EDLicenseTypePtr &license) {
  m_currentLicense = license;
  showLicense(license);
  updateNavigationbar();
}

bool EDEditMetadataViewController::performActionWithSenderForEvent(const QString &action,
                                                                   const UIActionTargetPtr &sender,
                                                                   const std::shared_ptr<UIEvent> &event) {
  if (action == kEDEditMetadataCancel)
    didTapCancel();
  else if (action == kEDEditMetadataSave)
    didTapSave();
  else if (action == kEDEditMetadataLicense)
    didTapLicense();
  else if (action == kEDEditMetadataExplicit)
    explicitChanged();
  else if (action == kEDEditMetadataValidate)
    validateNameField();
  else
    return UIViewController::performActionWithSenderForEvent(action, sender, event);
  return true;
}

// The licence chooser.

void EDEditMetadataViewController::didTapLicense() {
  const auto chooser = EDLicenseViewController::make(m_currentLicense);
  const auto navigation = navigationController();
  if (!chooser || !navigation) return;
  chooser->setDelegate(std::static_pointer_cast<EDMaterialLicenseViewControllerDelegate>(me()));
  chooser->setLicenses(m_licenses);
  navigation->pushViewControllerAnimated(chooser, true);
}

// Cancel and save.

void EDEditMetadataViewController::didTapCancel() {
  const auto delegate = m_delegate;
  dismissViewControllerAnimatedCompletion(true, [delegate] { EDMaterialImport::tellDismissed(delegate); });
  EDMaterialImport::post(kEDDidSelectMaterialNotification);
}

void EDEditMetadataViewController::showLoadingView() {
  const auto veil = loadingView();
  if (const auto host = veil->superview()) host->bringSubviewToFront(veil);
  veil->setUserInteractionEnabled(true);
  UIView::animateWithDuration(0.3, [veil] { veil->layer()->setOpacity(1); });
}

void EDEditMetadataViewController::hideLoadingView() {
  loadingView()->layer()->setOpacity(0);
  loadingView()->setUserInteractionEnabled(false);
}

LMRMaterialPtr EDEditMetadataViewController::updateMaterialData() const {
  const auto edited = std::static_pointer_cast<LMRMaterial>(m_material->deepCopy());
  edited->setName(m_materialNameField->rightTextField()->text());
  edited->setArtistName(m_materialAuthorField->rightTextField()->text());
  edited->setIsExplicit(m_explicitMaterialSwitch->isOn());
  edited->setLicenseType(m_currentLicense ? m_currentLicense->shortName() : QString());
  edited->setDescription(LMR::stringByEncodingMaterialDescriptionHTML(m_materialDescriptionTextView->text()));
  return edited;
}

void EDEditMetadataViewController::didTapSave() {
  if (!readyForSave()) return;
  showLoadingView();
  m_saving = true;
  updateNavigationbar();
  const std::weak_ptr<EDEditMetadataViewController> weak = me();
  m_service->updateMaterial(updateMaterialData(), [weak](const LMRMaterialPtr &material, const NSErrorPtr &error) {
    const auto self = weak.lock();
    if (!self) return;
    self->m_saving = false;
    if (error || !material) {
      self->saveFailed(error);
      return;
    }
    self->hideLoadingView();
    self->m_material = material;
    EDMaterialImport::post(kEDEditMetadataDidUpdateMaterialNotification, material);
    const auto delegate = self->m_delegate;
    self->dismissViewControllerAnimatedCompletion(true, [delegate] { EDMaterialImport::tellDismissed(delegate); });
  });
}

void EDEditMetadataViewController::saveFailed(const NSErrorPtr &error) {
  // The teacher can save again or cancel; what was typed stays.
  hideLoadingView();
  updateNavigationbar();
  if (ED::isErrorPresentedToUser(error)) return;
  m_alert = ED::alertViewWithSelectedIndexHandler(EDEditMetadata_text("Server is unavailable."),
                                                  EDEditMetadata_text("Unable to save material. Please try again later."),
                                                  EDEditMetadata_text("OK"), [](NSInteger) {});
  m_alert->show();
}
