#include "Controllers/Teacher/Import/EDEnhancedLinkMetadataViewController.h"

#include "Controllers/Teacher/Import/EDRSSSubscribeViewController.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRQXSession.h"
#include "Shell/Categories/UIColor+LMR.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Shell/UIAlertView+BlockBased.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRMaterialService.h"
#include "Teacher/NSString+LMR.h"

#include "Text/NSString+QVAdditions.h"
#include "Views/UIImage+QVAdditions.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

namespace {
const QString kEDLinkFormCancel = QStringLiteral("didTapCancel:");
const QString kEDLinkFormAdd = QStringLiteral("didTapAdd:");
const QString kEDLinkFormSave = QStringLiteral("didTapSave:");
const QString kEDLinkFormSubscribe = QStringLiteral("didTapSubscribe:");
const QString kEDLinkFormExplicit = QStringLiteral("explicitChanged:");
const QString kEDLinkFormValidate = QStringLiteral("validateNameField:");
constexpr NSInteger kEDLinkFormErrorConflict = 409;
constexpr NSInteger kEDLinkFormErrorServer = 500;

QString EDLinkForm_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

// Spaces and tabs only: a name of line breaks is still a name to the server.
QString EDLinkForm_trimSpaces(const QString &text) {
  qsizetype from = 0, to = text.size();
  while (from < to && (text[from] == u' ' || text[from] == u'\t')) ++from;
  while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t')) --to;
  return text.mid(from, to - from);
}
} // namespace

std::shared_ptr<EDEnhancedLinkMetadataViewController> EDEnhancedLinkMetadataViewController::me() {
  return std::static_pointer_cast<EDEnhancedLinkMetadataViewController>(shared_from_this());
}

QString EDEnhancedLinkMetadataViewController::parsedDescriptionText(const QString &text) {
  if (LMR::isEmptyString(text)) return QStringLiteral("");
  // Quotes stay: the request's JSON body escapes them.
  return LMR::trim(QV::stringByStrippingHTML(text));
}

// Views.

const UIScrollViewPtr &EDEnhancedLinkMetadataViewController::scrollView() {
  if (!m_scrollView) {
    m_scrollView = std::make_shared<UIScrollView>();
    m_scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_scrollView->setScrollEnabled(false);
  }
  return m_scrollView;
}

const UIViewPtr &EDEnhancedLinkMetadataViewController::headerWrapper() {
  if (!m_headerWrapper) {
    m_headerWrapper = std::make_shared<UIView>(CGRectMake(132, 15, 380, 132));
    m_headerWrapper->setBackgroundColor(UIColor::whiteColor());
    m_headerWrapper->layer()->setCornerRadius(5);
  }
  return m_headerWrapper;
}

UITextFieldPtr EDEnhancedLinkMetadataViewController::rowField(const QString &placeholder, CGFloat y) {
  auto field = std::make_shared<UITextField>(CGRectMake(100, y, 270, 44));
  field->setFont(UIFont::systemFontOfSize(16));
  field->setPlaceholder(placeholder);
  field->addTargetActionForControlEvents(std::static_pointer_cast<UIActionTarget>(me()), kEDLinkFormValidate,
                                         UIControlEventEditingChanged);
  return field;
}

UILabelPtr EDEnhancedLinkMetadataViewController::rowLabel(const QString &text, CGFloat y, CGFloat width) {
  auto label = std::make_shared<UILabel>(CGRectMake(15, y, width, 44));
  label->setFont(UIFont::systemFontOfSize(16));
  label->setText(text);
  return label;
}

const UITextFieldPtr &EDEnhancedLinkMetadataViewController::nameField() {
  if (!m_nameField) {
    m_nameField = rowField(EDLinkForm_text("Enter name"), 0);
    m_nameField->setDelegate(std::static_pointer_cast<UITextFieldDelegate>(me()));
  }
  return m_nameField;
}

const UITextFieldPtr &EDEnhancedLinkMetadataViewController::authorField() {
  if (!m_authorField) m_authorField = rowField(EDLinkForm_text("Enter author"), 44);
  return m_authorField;
}

const UITextFieldPtr &EDEnhancedLinkMetadataViewController::urlField() {
  if (!m_urlField) {
    m_urlField = rowField(EDLinkForm_text("Enter link"), 88);
    m_urlField->setKeyboardType(UIKeyboardTypeURL);
    m_urlField->setAutocorrectionType(UITextAutocorrectionTypeNo);
    m_urlField->setAutocapitalizationType(UITextAutocapitalizationTypeNone);
  }
  return m_urlField;
}

const UIImageViewPtr &EDEnhancedLinkMetadataViewController::previewImage() {
  if (!m_previewImage) {
    m_previewImage = std::make_shared<UIImageView>(CGRectMake(35, 17, 80, 80));
    m_previewImage->setContentMode(UIViewContentModeScaleAspectFit);
  }
  return m_previewImage;
}

const UITextViewPtr &EDEnhancedLinkMetadataViewController::descriptionTextView() {
  if (!m_descriptionTextView) {
    m_descriptionTextView = std::make_shared<UITextView>();
    m_descriptionTextView->setBackgroundColor(UIColor::whiteColor());
    m_descriptionTextView->layer()->setCornerRadius(5);
    m_descriptionTextView->setFont(UIFont::systemFontOfSize(16));
    m_descriptionTextView->setDelegate(std::static_pointer_cast<UITextViewDelegate>(me()));
  }
  return m_descriptionTextView;
}

const UIViewPtr &EDEnhancedLinkMetadataViewController::rssWrapper() {
  if (!m_rssWrapper) {
    auto row = std::make_shared<UIButton>();
    row->setBackgroundColor(UIColor::whiteColor());
    row->layer()->setCornerRadius(5);
    row->addTargetActionForControlEvents(std::static_pointer_cast<UIActionTarget>(me()), kEDLinkFormSubscribe,
                                         UIControlEventTouchUpInside);
    auto icon = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("feed_icon_sidebar")));
    icon->setFrame(CGRectMake(14, 8, icon->frame().size.width, icon->frame().size.height));
    icon->setUserInteractionEnabled(false);
    row->addSubview(icon);
    auto label = std::make_shared<UILabel>();
    label->setFont(UIFont::systemFontOfSize(14));
    label->setTextColor(LMR::colorWithHexValue(0x0854FE));
    label->setText(EDLinkForm_text("Subscribe to this feed"));
    label->sizeToFit();
    label->setFrame(CGRectMake(CGRectGetMaxX(icon->frame()) + 16, 12, label->frame().size.width, label->frame().size.height));
    label->setUserInteractionEnabled(false);
    row->addSubview(label);
    auto chevron = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("glyph_chevron-drill")));
    chevron->setFrame(CGRectMake(480 - chevron->frame().size.width - 10, 13, chevron->frame().size.width,
                                 chevron->frame().size.height));
    chevron->setUserInteractionEnabled(false);
    row->addSubview(chevron);
    m_rssWrapper = row;
  }
  return m_rssWrapper;
}

const UISwitchPtr &EDEnhancedLinkMetadataViewController::explicitMaterialSwitch() {
  if (!m_explicitMaterialSwitch) {
    m_explicitMaterialSwitch = std::make_shared<UISwitch>();
    m_explicitMaterialSwitch->addTargetActionForControlEvents(std::static_pointer_cast<UIActionTarget>(me()),
                                                              kEDLinkFormExplicit, UIControlEventValueChanged);
  }
  return m_explicitMaterialSwitch;
}

const EDCellButtonPtr &EDEnhancedLinkMetadataViewController::explictButton() {
  if (!m_explictButton) {
    m_explictButton = EDCellButton::buttonWithTitle(EDLinkForm_text("Contains Explicit Material"));
    m_explictButton->setTitleColor(LMR::colorWithHexValue(0x666566));
    m_explictButton->setIsShowCarrot(false);
    m_explictButton->setIsTopBorderHidden(true);
    m_explictButton->setIsBottomBorderHidden(true);
    m_explictButton->setBackgroundColor(UIColor::whiteColor());
    m_explictButton->layer()->setCornerRadius(5);
    m_explictButton->setCustomRightView(explicitMaterialSwitch());
  }
  return m_explictButton;
}

const UIBarButtonItemPtr &EDEnhancedLinkMetadataViewController::addButton() {
  if (!m_addButton) {
    m_addButton = std::make_shared<UIBarButtonItem>(EDLinkForm_text("Add"), UIBarButtonItemStylePlain,
                                                    std::static_pointer_cast<UIActionTarget>(me()), kEDLinkFormAdd);
    m_addButton->setEnabled(false);
  }
  return m_addButton;
}

const UIBarButtonItemPtr &EDEnhancedLinkMetadataViewController::saveButton() {
  if (!m_saveButton)
    m_saveButton = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemSave,
                                                     std::static_pointer_cast<UIActionTarget>(me()), kEDLinkFormSave);
  return m_saveButton;
}

const UIBarButtonItemPtr &EDEnhancedLinkMetadataViewController::cancelButton() {
  if (!m_cancelButton)
    m_cancelButton = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemCancel,
                                                       std::static_pointer_cast<UIActionTarget>(me()), kEDLinkFormCancel);
  return m_cancelButton;
}

const EDLoadingViewPtr &EDEnhancedLinkMetadataViewController::loadingView() {
  if (!m_loadingView) {
    m_loadingView = EDLoadingView::viewWithFrame(view()->bounds());
    m_loadingView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_loadingView->layer()->setOpacity(0);
  }
  return m_loadingView;
}

// Loading and layout.

void EDEnhancedLinkMetadataViewController::loadView() {
  UIViewController::loadView();
  const auto root = view();
  root->setBackgroundColor(LMR::colorWithHexValue(0xEEEEEE));
  scrollView()->setFrame(root->bounds());
  root->addSubview(scrollView());

  const auto theme = EDThemeNotebook::sharedTheme();
  navigationItem()->setTitle(EDLinkForm_text("Edit Web Link"));
  navigationItem()->setLeftBarButtonItems({cancelButton(), UIBarButtonItem::fixedSpaceItemOfWidth(25)});
  updateNavigationbarItems();

  const auto content = scrollView();
  content->addSubview(previewImage());
  content->addSubview(headerWrapper());
  const CGFloat hairline = ED::onePixelForMainScreen();
  const auto divider = [&](CGFloat y) {
    auto line = std::make_shared<UIView>(CGRectMake(15, y - hairline, 380 - 15, hairline));
    line->setBackgroundColor(theme->cellSeparatorColor());
    headerWrapper()->addSubview(line);
  };
  headerWrapper()->addSubview(nameField());
  divider(44);
  headerWrapper()->addSubview(authorField());
  divider(88);
  headerWrapper()->addSubview(urlField());

  const CGFloat boxBottom = CGRectGetMaxY(headerWrapper()->frame());
  m_descriptionLabel = std::make_shared<UILabel>(CGRectMake(35, boxBottom + 10, 480, 35));
  m_descriptionLabel->setFont(UIFont::systemFontOfSize(14));
  m_descriptionLabel->setTextColor(LMR::colorWithHexValue(0x666566));
  m_descriptionLabel->setText(EDLinkForm_text("DESCRIPTION"));
  content->addSubview(m_descriptionLabel);
  descriptionTextView()->setFrame(CGRectMake(35, CGRectGetMaxY(m_descriptionLabel->frame()), 480, 128));
  content->addSubview(descriptionTextView());

  m_isCourseMaterial = LMRQXSession::currentCourse() != nullptr;
  const CGFloat rowY = CGRectGetMaxY(descriptionTextView()->UIView::frame()) + 19;
  if (allowRSSSubscription()) {
    rssWrapper()->setFrame(CGRectMake(35, rowY, 480, 40));
    content->addSubview(rssWrapper());
  } else {
    nameField()->becomeFirstResponder();
  }
  explictButton()->setFrame(CGRectMake(35, rowY, 480, 44));
  explictButton()->setHidden(true);
  content->addSubview(explictButton());

  headerWrapper()->addSubview(rowLabel(EDLinkForm_text("Name"), 0, 80));
  headerWrapper()->addSubview(rowLabel(EDLinkForm_text("Author"), 44, 80));
  headerWrapper()->addSubview(rowLabel(EDLinkForm_text("Link"), 88, 85));

  root->addSubview(loadingView());
  displayWebLinkImage();
}

void EDEnhancedLinkMetadataViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  // The view may load before the form is in its navigation controller.
  if (const auto navigation = navigationController())
    navigation->navigationBar()->setBarTintColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
  m_keyboard.start(view(), scrollView());
}

void EDEnhancedLinkMetadataViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  m_keyboard.stop();
}

void EDEnhancedLinkMetadataViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  if (m_loadingView) {
    CGRect frame = m_loadingView->frame();
    frame.size = view()->bounds().size;
    m_loadingView->setFrame(frame);
  }
  if (m_isEditingMaterial) {
    scrollView()->setFrame(view()->bounds());
    scrollView()->setScrollEnabled(true);
    updateNavigationbarItems();
    explictButton()->setHidden(false);
    explicitMaterialSwitch()->setOn(m_material && m_material->isExplicit().toBool());
  } else {
    explictButton()->setHidden(true);
  }
  displayWebLinkImage();
  updateNavigationBarWithValidation();
}

void EDEnhancedLinkMetadataViewController::updateNavigationbarItems() {
  navigationItem()->setRightBarButtonItems(
      {m_isEditingMaterial ? saveButton() : addButton(), UIBarButtonItem::fixedSpaceItemOfWidth(25)});
}

bool EDEnhancedLinkMetadataViewController::allowRSSSubscription() const {
  if (m_isAddingToPost) return false;
  return m_previewUrl && m_previewUrl->isRSSType() && m_isCourseMaterial;
}

void EDEnhancedLinkMetadataViewController::displayWebLinkImage() {
  const QString address = m_previewUrl && !m_previewUrl->imageUrl().isEmpty() ? m_previewUrl->imageUrl()
                          : m_material                                       ? m_material->thumbnailUrl()
                                                                             : QString();
  // Each layout pass looks again; one download per address is enough.
  if (!address.isEmpty() && address == m_shownImageURL) return;
  m_shownImageURL = address;
  updateImage(LMRMaterial::getDefaultThumbnailFromFileExtension(QStringLiteral("link")));
  if (address.isEmpty()) return;
  if (const auto cached = LMRImageUtils::imageForKey(address)) {
    updateImage(cached);
    return;
  }
  const std::weak_ptr<EDEnhancedLinkMetadataViewController> weak = me();
  LMRImageUtils::imageForURL(address, [weak, address](const UIImagePtr &image) {
    dispatch_async(dispatch_get_main_queue(), [weak, address, image] {
      const auto self = weak.lock();
      if (!self || self->m_shownImageURL != address) return;
      self->updateImage(image ? image : LMRMaterial::getDefaultThumbnailFromFileExtension(QStringLiteral("link")));
    });
  });
}

void EDEnhancedLinkMetadataViewController::updateImage(const UIImagePtr &image) {
  previewImage()->setImage(image ? QV::imageWithSize(image, CGSizeMake(80, 80), true) : nullptr);
  previewImage()->setNeedsDisplay();
}

// Fields and validation.

void EDEnhancedLinkMetadataViewController::setNameFieldText(const QString &text) {
  view();
  nameField()->setText(text);
  addButton()->setEnabled(!text.isEmpty());
}

void EDEnhancedLinkMetadataViewController::setAuthorFieldText(const QString &text) {
  view();
  authorField()->setText(text);
}

void EDEnhancedLinkMetadataViewController::setLinkFieldText(const QString &text) {
  view();
  urlField()->setText(text);
}

void EDEnhancedLinkMetadataViewController::setDescriptionFieldText(const QString &text) {
  view();
  // An edited material's description is plain text with "<br>" breaks; a preview's is HTML.
  descriptionTextView()->setText(m_isEditingMaterial ? LMR::stringByDecodingMaterialDescriptionHTML(text)
                                                     : parsedDescriptionText(text));
}

bool EDEnhancedLinkMetadataViewController::readyForSave() const {
  if (m_saving || !m_nameField || EDLinkForm_trimSpaces(m_nameField->text()).isEmpty()) return false;
  if (m_isDirty) return true;
  if (!m_material) return true;
  const QString description = m_descriptionTextView ? m_descriptionTextView->text() : QString();
  const QString stored = LMR::stringByDecodingMaterialDescriptionHTML(m_material->description());
  const bool unchanged = m_nameField->text() == m_material->name() && m_authorField->text() == m_material->artistName() &&
                         description == stored && m_urlField->text() == m_material->contentReference();
  return !unchanged;
}

void EDEnhancedLinkMetadataViewController::updateNavigationBarWithValidation() {
  const bool ready = readyForSave();
  addButton()->setEnabled(ready);
  saveButton()->setEnabled(ready);
}

void EDEnhancedLinkMetadataViewController::validateNameField() { updateNavigationBarWithValidation(); }
void EDEnhancedLinkMetadataViewController::textFieldDidBeginEditing(const UITextFieldPtr &) {
  updateNavigationBarWithValidation();
}
void EDEnhancedLinkMetadataViewController::textFieldDidEndEditing(const UITextFieldPtr &) {
  updateNavigationBarWithValidation();
}
bool EDEnhancedLinkMetadataViewController::shouldChangeTextInRangeReplacementText(const UITextViewPtr &, NSRange,
                                                                                  const QString &) {
  updateNavigationBarWithValidation();
  return true;
}
void EDEnhancedLinkMetadataViewController::textViewDidChange(const UITextViewPtr &) {
  updateNavigationBarWithValidation();
}

void EDEnhancedLinkMetadataViewController::explicitChanged() {
  const QVariant flag = m_material ? m_material->isExplicit() : QVariant();
  m_isDirty = !flag.isValid() || flag.toBool() != explicitMaterialSwitch()->isOn();
  updateNavigationBarWithValidation();
}

bool EDEnhancedLinkMetadataViewController::performActionWithSenderForEvent(const QString &action,
                                                                          const UIActionTargetPtr &sender,
                                                                          const std::shared_ptr<UIEvent> &event) {
  if (action == kEDLinkFormCancel)
    didTapCancel();
  else if (action == kEDLinkFormAdd)
    didTapAdd();
  else if (action == kEDLinkFormSave)
    didTapSave();
  else if (action == kEDLinkFormSubscribe)
    didTapSubscribe();
  else if (action == kEDLinkFormExplicit)
    explicitChanged();
  else if (action == kEDLinkFormValidate)
    validateNameField();
  else
    return UIViewController::performActionWithSenderForEvent(action, sender, event);
  return true;
}

// The veil.

void EDEnhancedLinkMetadataViewController::showVeil() {
  const auto veil = loadingView();
  view()->bringSubviewToFront(veil);
  UIView::animateWithDuration(0.3, [veil] { veil->layer()->setOpacity(1); });
}

void EDEnhancedLinkMetadataViewController::hideVeil() { loadingView()->layer()->setOpacity(0); }

// Add.

void EDEnhancedLinkMetadataViewController::didTapAdd() {
  if (!m_previewUrl || m_saving) return;
  m_previewUrl->setAuthor(authorField()->text());
  m_previewUrl->setFinalUrl(urlField()->text());
  m_previewUrl->setTitle(nameField()->text());
  addButton()->setEnabled(false);
  showVeil();
  m_previewUrl->setMaterialOrigin(QStringLiteral("web"));
  m_previewUrl->setMaterialType(QStringLiteral("WEB_LINK"));
  m_saving = true;
  if (m_isCourseMaterial)
    addLinkToCourse();
  else
    addLinkToTeacherMaterials();
}

bool EDEnhancedLinkMetadataViewController::addSucceeded(const LMRMaterialPtr &material, const NSErrorPtr &error) {
  m_saving = false;
  if (error) return false;
  hideVeil();
  EDMaterialImport::post(kLMRDidAddMaterialNotification, material);
  dismissViewController();
  return true;
}

void EDEnhancedLinkMetadataViewController::addLinkToCourse() {
  const std::weak_ptr<EDEnhancedLinkMetadataViewController> weak = me();
  LMRMaterialService().createAndAddMaterialToCourseFromURL(
      m_previewUrl, parsedDescriptionText(descriptionTextView()->text()),
      [weak](const LMRMaterialPtr &material, const NSErrorPtr &error) {
        const auto self = weak.lock();
        if (!self || self->addSucceeded(material, error)) return;
        if (error->code() == kEDLinkFormErrorConflict && material) {
          const auto course = LMRQXSession::currentCourse();
          if (course && course->isMaterialInCourseMaterials(material)) {
            EDMaterialImport::post(kEDMaterialAlreadyExistsNotification, material);
          } else {
            if (course) {
              auto list = course->materials();
              list.append(material);
              course->setMaterials(list);
            }
            EDMaterialImport::post(kLMRDidAddMaterialNotification, material);
          }
          self->dismissViewController();
        } else {
          self->dismissViewController();
          self->showServerError();
        }
      });
}

void EDEnhancedLinkMetadataViewController::addLinkToTeacherMaterials() {
  const std::weak_ptr<EDEnhancedLinkMetadataViewController> weak = me();
  LMRMaterialService().createAndAddMaterialToTeacherFromURL(
      m_previewUrl, parsedDescriptionText(descriptionTextView()->text()),
      [weak](const LMRMaterialPtr &material, const NSErrorPtr &error) {
        const auto self = weak.lock();
        if (!self || self->addSucceeded(material, error)) return;
        if (error->code() == kEDLinkFormErrorServer) {
          self->dismissViewController();
          self->showServerError();
        } else if (error->code() == kEDLinkFormErrorConflict) {
          self->dismissViewController();
        } else {
          self->dismissViewController();
          self->showGenericError();
        }
      });
}

void EDEnhancedLinkMetadataViewController::dismissViewController() {
  const EDTeacherAddMaterialDelegateWeak delegate = m_delegate;
  dismissViewControllerAnimatedCompletion(true, [delegate] { EDMaterialImport::tellDismissed(delegate); });
}

void EDEnhancedLinkMetadataViewController::showAlertThenDeselect(const QString &title) {
  m_alert = ED::alertViewWithSelectedIndexHandler(
      title, EDLinkForm_text("Unable to add web link. Please try again later."), EDLinkForm_text("OK"),
      [](NSInteger) { EDMaterialImport::post(kEDDidSelectMaterialNotification); });
  m_alert->show();
}

void EDEnhancedLinkMetadataViewController::showServerError() {
  showAlertThenDeselect(EDLinkForm_text("Server is unavailable."));
}
void EDEnhancedLinkMetadataViewController::showGenericError() { showAlertThenDeselect(QString()); }

// Save.

void EDEnhancedLinkMetadataViewController::didTapSave() {
  if (!m_material || m_saving) return;
  showVeil();
  m_saving = true;
  updateNavigationBarWithValidation();
  // The edits go into a copy: the material the lists hold changes only with the server's answer.
  const auto edited = std::static_pointer_cast<LMRMaterial>(m_material->deepCopy());
  edited->setArtistName(authorField()->text());
  if (!urlField()->text().isEmpty()) edited->setContentReference(urlField()->text());
  edited->setName(nameField()->text());
  edited->setDescription(LMR::stringByEncodingMaterialDescriptionHTML(descriptionTextView()->text()));
  edited->setIsExplicit(explicitMaterialSwitch()->isOn());
  const std::weak_ptr<EDEnhancedLinkMetadataViewController> weak = me();
  LMRMaterialService().updateMaterial(edited, [weak](const LMRMaterialPtr &material, const NSErrorPtr &error) {
    const auto self = weak.lock();
    if (!self) return;
    self->m_saving = false;
    if (error || !material) {
      self->saveFailed();
      return;
    }
    self->hideVeil();
    self->m_material = material;
    EDMaterialImport::post(kEDEditMetadataDidUpdateMaterialNotification, material);
    self->dismissViewController();
  });
}

void EDEnhancedLinkMetadataViewController::saveFailed() {
  // The form stays editable with what the teacher typed, and says why nothing changed.
  hideVeil();
  EDMaterialImport::tellDismissed(m_delegate);
  m_alert = ED::alertViewWithSelectedIndexHandler(EDLinkForm_text("Server is unavailable."),
                                                  EDLinkForm_text("Unable to save web link. Please try again later."),
                                                  EDLinkForm_text("OK"), [](NSInteger) {});
  m_alert->show();
  updateNavigationBarWithValidation();
}

// Cancel and the feed.

void EDEnhancedLinkMetadataViewController::didTapCancel() {
  const EDTeacherAddMaterialDelegateWeak delegate = m_delegate;
  dismissViewControllerAnimatedCompletion(true, [delegate] { EDMaterialImport::tellDismissed(delegate); });
  EDMaterialImport::post(kEDDidSelectMaterialNotification);
}

void EDEnhancedLinkMetadataViewController::didTapSubscribe() {
  auto subscribe = std::make_shared<EDRSSSubscribeViewController>();
  subscribe->setEdgesForExtendedLayout(UIRectEdgeNone);
  subscribe->setPreviewUrl(m_previewUrl);
  if (const auto navigation = navigationController()) navigation->pushViewControllerAnimated(subscribe, true);
}
