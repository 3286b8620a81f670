#include "Controllers/Teacher/EDFileUploadMetadataViewController.h"

#include "Controllers/Teacher/EDTeacherCoursesViewController.h"
#include "Model/EDMaterialApp.h"
#include "Network/LMRLoginService.h"
#include "Network/LMRQXSession.h"
#include "Network/Reachability+EDAdditions.h"
#include "Runtime/QVRegisteredHook.h"
#include "Shell/Categories/UIColor+LMR.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDStudyViewController.h"
#include "Shell/UIAlertView+BlockBased.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRMaterial.h"
#include "Teacher/LMRTeacherService.h"
#include "Teacher/LMRUploadManager.h"
#include "Teacher/LMRUploadMaterialRequest.h"

#include "Views/UIImage+QVAdditions.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIApplicationIdleTimer.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

#include <algorithm>

namespace {

QVRegisteredHook<std::shared_ptr<EDFileUploadMetadataViewController>(const NSURL &)> &
EDFileUploadMetadataViewController_maker() {
  static QVRegisteredHook<std::shared_ptr<EDFileUploadMetadataViewController>(const NSURL &)> hook(
      QStringLiteral("Upload form: no upload screens registered; a handed-over document is not offered for upload"));
  return hook;
}

const QString kEDUploadFormCancel = QStringLiteral("didTapCancel:");
const QString kEDUploadFormAdd = QStringLiteral("didTapAdd:");
const QString kEDUploadFormDone = QStringLiteral("didTapDone:");
const QString kEDUploadFormValidate = QStringLiteral("validateNameField:");
constexpr NSInteger kEDUploadFormNotFound = 404;
constexpr NSInteger kEDUploadFormForbidden = 403;
constexpr NSUInteger kEDUploadFormMaterialsSection = 2;
constexpr double kEDUploadFormPopoverAgain = 0.4;

QString EDUploadForm_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

// Spaces and tabs only, as the name is measured.
QString EDUploadForm_trimSpaces(const QString &text) {
  qsizetype from = 0, to = text.size();
  while (from < to && (text[from] == u' ' || text[from] == u'\t')) ++from;
  while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t')) --to;
  return text.mid(from, to - from);
}

QString EDUploadForm_trimWhitespace(const QString &text) {
  qsizetype from = 0, to = text.size();
  while (from < to && text[from].isSpace() && text[from] != u'\n' && text[from] != u'\r') ++from;
  while (to > from && text[to - 1].isSpace() && text[to - 1] != u'\n' && text[to - 1] != u'\r') --to;
  return text.mid(from, to - from);
}

bool EDUploadForm_reachable() {
  const auto reachability = ED::sharedReachability();
  return !reachability || reachability->currentReachabilityStatus() != NotReachable;
}

void EDUploadForm_setIdleTimerDisabled(bool disabled) { UIApplicationIdleTimer::setIdleTimerDisabled(disabled); }

} // namespace

std::shared_ptr<EDFileUploadMetadataViewController> EDFileUploadMetadataViewController::make(const NSURL &fileURL) {
  const Maker maker = EDFileUploadMetadataViewController_maker().get();
  return maker ? maker(fileURL) : nullptr;
}

void EDFileUploadMetadataViewController::setMaker(Maker maker) {
  EDFileUploadMetadataViewController_maker().set(std::move(maker));
}

QString EDFileUploadMetadataViewController::serverFileName(const QString &name, const QString &extension) {
  QString safe;
  safe.reserve(name.size());
  for (const QChar c : name)
    safe.append(c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control ||
                        c.category() == QChar::Other_Format || c == QChar::LineSeparator ||
                        c == QChar::ParagraphSeparator
                    ? u'_'
                    : c);
  safe = safe.trimmed();
  if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String("..")) safe = QStringLiteral("Untitled");
  const QString suffix = extension.isEmpty() ? QString() : u'.' + extension;
  const qsizetype room = std::max<qsizetype>(1, kMaximumFileNameLength - suffix.size());
  if (safe.size() > room) {
    safe.truncate(room);
    // A cut surrogate pair would leave half a character.
    if (safe.back().isHighSurrogate()) safe.chop(1);
  }
  return safe + suffix;
}

// Making.

std::shared_ptr<EDFileUploadMetadataViewController> EDFileUploadMetadataViewController::initWithTypeData(
    int type, const QByteArray &data) {
  auto form = std::make_shared<EDFileUploadMetadataViewController>();
  form->initWithTypeDataOrUploadStream(type, data, nullptr);
  return form;
}

std::shared_ptr<EDFileUploadMetadataViewController> EDFileUploadMetadataViewController::initWithTypeUploadStream(
    int type, const EDUploadStreamPtr &stream) {
  auto form = std::make_shared<EDFileUploadMetadataViewController>();
  form->initWithTypeDataOrUploadStream(type, QByteArray(), stream);
  return form;
}

void EDFileUploadMetadataViewController::initWithTypeDataOrUploadStream(int type, const QByteArray &data,
                                                                        const EDUploadStreamPtr &stream) {
  m_mediaType = type;
  m_mediaData = data;
  m_uploadStream = stream;
  m_isAudioVideoUpload = true;
}

std::shared_ptr<EDFileUploadMetadataViewController> EDFileUploadMetadataViewController::initWithOpenInItemURL(
    const NSURL &fileURL) {
  EDHandedOverFile::Refusal refusal = EDHandedOverFile::Refusal::None;
  const auto file = EDHandedOverFile::take(fileURL, &refusal);
  if (!file) {
    const QString message = refusal == EDHandedOverFile::Refusal::TooLarge
                                ? EDUploadForm_text("This file is too large to upload. Files of up to 2 GB can be added.")
                                : EDUploadForm_text("Unable to add file.");
    ED::alertViewWithSelectedIndexHandler(QString(), message, EDUploadForm_text("OK"), {})->show();
    return nullptr;
  }
  auto form = std::make_shared<EDFileUploadMetadataViewController>();
  form->m_openInFile = file;
  form->m_fileDisplayName = file->displayName();
  form->m_fileExtension = file->extension();
  form->m_openInMode = true;
  // A zipped package keeps its inner extension in the name.
  if (form->m_fileExtension == QLatin1String("zip")) form->m_fileDisplayName.remove(QStringLiteral(".zip"));
  form->view();
  form->nameField()->setText(form->m_fileDisplayName);
  form->setImage(LMRMaterial::getDefaultThumbnailFromFileExtension(file->effectiveExtension()));
  form->addButton()->setEnabled(true);
  return form;
}

EDFileUploadMetadataViewController::~EDFileUploadMetadataViewController() {
  const auto center = NSNotificationCenter::defaultCenter();
  for (const auto &token : {m_updateError, m_reachability, m_keyboardHide})
    if (token) center->removeObserver(token);
  restoreIdleTimer();
}

std::shared_ptr<EDFileUploadMetadataViewController> EDFileUploadMetadataViewController::me() {
  return std::static_pointer_cast<EDFileUploadMetadataViewController>(shared_from_this());
}

void EDFileUploadMetadataViewController::setImage(const UIImagePtr &image) {
  m_image = image ? image
                  : UIImage::imageNamed(m_mediaType == EDUploadMediaTypeVideo ? QStringLiteral("mat-thumb_ipad_video")
                                                                              : QStringLiteral("mat-thumb_ipad_audio"));
  previewImage()->setImage(m_image ? QV::imageWithSize(m_image, CGSizeMake(80, 80), true) : nullptr);
}

// Views.

const UIImageViewPtr &EDFileUploadMetadataViewController::previewImage() {
  if (!m_previewImage) {
    m_previewImage = std::make_shared<UIImageView>(CGRectMake(35, 17, 80, 80));
    m_previewImage->setContentMode(UIViewContentModeScaleAspectFit);
  }
  return m_previewImage;
}

const UIViewPtr &EDFileUploadMetadataViewController::headerWrapper() {
  if (!m_headerWrapper) {
    m_headerWrapper = std::make_shared<UIView>();
    m_headerWrapper->setBackgroundColor(UIColor::whiteColor());
    m_headerWrapper->layer()->setCornerRadius(5);
    // The row separators run 370 points from their field, past the panel's edge.
    m_headerWrapper->setClipsToBounds(true);
  }
  return m_headerWrapper;
}

UILabelPtr EDFileUploadMetadataViewController::rowLabel(const QString &text, CGFloat y) {
  auto label = std::make_shared<UILabel>();
  label->setFont(UIFont::systemFontOfSize(16));
  label->setTextColor(LMR::colorWithHexValue(0x666566));
  label->setText(text);
  label->sizeToFit();
  label->setFrame(CGRectIntegral(CGRectMake(13, y, label->frame().size.width, 45)));
  return label;
}

const UILabelPtr &EDFileUploadMetadataViewController::nameLabel() {
  if (!m_nameLabel) m_nameLabel = rowLabel(EDUploadForm_text("Name"), 0);
  return m_nameLabel;
}
const UILabelPtr &EDFileUploadMetadataViewController::authorLabel() {
  if (!m_authorLabel) m_authorLabel = rowLabel(EDUploadForm_text("Author"), 45);
  return m_authorLabel;
}
const UILabelPtr &EDFileUploadMetadataViewController::addToLabel() {
  if (!m_addToLabel) m_addToLabel = rowLabel(EDUploadForm_text("Add to"), 0);
  return m_addToLabel;
}

const UITextFieldPtr &EDFileUploadMetadataViewController::nameField() {
  if (!m_nameField) {
    m_nameField = std::make_shared<UITextField>();
    m_nameField->setFont(UIFont::systemFontOfSize(16));
    m_nameField->setPlaceholder(EDUploadForm_text("Enter name"));
    m_nameField->setDelegate(std::static_pointer_cast<UITextFieldDelegate>(me()));
    m_nameField->addTargetActionForControlEvents(std::static_pointer_cast<UIActionTarget>(me()), kEDUploadFormValidate,
                                                 UIControlEventEditingChanged);
  }
  return m_nameField;
}

const UITextFieldPtr &EDFileUploadMetadataViewController::authorField() {
  if (!m_authorField) {
    m_authorField = std::make_shared<UITextField>();
    m_authorField->setFont(UIFont::systemFontOfSize(16));
    m_authorField->setPlaceholder(EDUploadForm_text("Enter author"));
    m_authorField->setDelegate(std::static_pointer_cast<UITextFieldDelegate>(me()));
  }
  return m_authorField;
}

const UILabelPtr &EDFileUploadMetadataViewController::descriptionLabel() {
  if (!m_descriptionLabel) {
    m_descriptionLabel = std::make_shared<UILabel>();
    m_descriptionLabel->setFont(UIFont::systemFontOfSize(14));
    m_descriptionLabel->setTextColor(LMR::colorWithHexValue(0x666566));
    m_descriptionLabel->setText(EDUploadForm_text("DESCRIPTION"));
  }
  return m_descriptionLabel;
}

const UITextViewPtr &EDFileUploadMetadataViewController::descriptionTextView() {
  if (!m_descriptionTextView) {
    m_descriptionTextView = std::make_shared<UITextView>();
    m_descriptionTextView->setBackgroundColor(UIColor::whiteColor());
    m_descriptionTextView->layer()->setCornerRadius(5);
    m_descriptionTextView->setFont(UIFont::systemFontOfSize(16));
  }
  return m_descriptionTextView;
}

const UIBarButtonItemPtr &EDFileUploadMetadataViewController::addButton() {
  if (!m_addButton) {
    m_addButton = std::make_shared<UIBarButtonItem>(EDUploadForm_text("Add"), UIBarButtonItemStylePlain,
                                                    std::static_pointer_cast<UIActionTarget>(me()), kEDUploadFormAdd);
    m_addButton->setEnabled(false);
  }
  return m_addButton;
}

const UIBarButtonItemPtr &EDFileUploadMetadataViewController::cancelButton() {
  if (!m_cancelButton)
    m_cancelButton = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemCancel,
                                                       std::static_pointer_cast<UIActionTarget>(me()), kEDUploadFormCancel);
  return m_cancelButton;
}

const UIBarButtonItemPtr &EDFileUploadMetadataViewController::doneButton() {
  if (!m_doneButton)
    m_doneButton = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone,
                                                     std::static_pointer_cast<UIActionTarget>(me()), kEDUploadFormDone);
  return m_doneButton;
}

const EDLoadingViewPtr &EDFileUploadMetadataViewController::loadingView() {
  if (!m_loadingView) {
    m_loadingView = EDLoadingView::viewWithFrame();
    m_loadingView->loadingText()->setText(EDUploadForm_text("Adding..."));
    m_loadingView->setIsHeaderSpinner(true);
    m_loadingView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_loadingView->layer()->setOpacity(0);
  }
  return m_loadingView;
}

const EDOpenInTitleViewPtr &EDFileUploadMetadataViewController::addToLabelView() {
  if (!m_addToLabelView) {
    m_addToLabelView = EDOpenInTitleView::viewWithFrame();
    m_addToLabelView->setDelegate(std::static_pointer_cast<EDOpenInTitleViewDelegate>(me()));
    m_addToLabelView->title()->setText(EDUploadForm_text("My Materials"));
  }
  return m_addToLabelView;
}

const std::shared_ptr<EDOpenInLiteCoursesViewController> &
EDFileUploadMetadataViewController::openInLiteCoursesViewController() {
  if (!m_openInLiteCoursesViewController) {
    m_openInLiteCoursesViewController = std::make_shared<EDOpenInLiteCoursesViewController>();
    m_openInLiteCoursesViewController->setDelegate(std::static_pointer_cast<EDOpenInLiteCoursesViewControllerDelegate>(me()));
    m_openInLiteCoursesViewController->setEdgesForExtendedLayout(UIRectEdgeNone);
  }
  return m_openInLiteCoursesViewController;
}

const std::shared_ptr<UIPopoverController> &EDFileUploadMetadataViewController::genericPopoverController() {
  if (!m_genericPopoverController) {
    auto navigation = std::make_shared<UINavigationController>(openInLiteCoursesViewController());
    m_genericPopoverController = std::make_shared<UIPopoverController>(navigation);
    m_genericPopoverController->setDelegate(std::static_pointer_cast<UIPopoverControllerDelegate>(me()));
  }
  return m_genericPopoverController;
}

// Layout.

void EDFileUploadMetadataViewController::placeRow(const UILabelPtr &label, const UIViewPtr &field, CGFloat y,
                                                  CGFloat gap) {
  const CGFloat x = std::max<CGFloat>(CGRectGetMaxX(label->frame()) + gap, 80);
  field->setFrame(CGRectIntegral(CGRectMake(x, y, 380 - x, 45)));
  headerWrapper()->addSubview(label);
  headerWrapper()->addSubview(field);
}

void EDFileUploadMetadataViewController::addSeparator(CGFloat x, CGFloat y) {
  const CGFloat hairline = ED::onePixelForMainScreen();
  auto line = std::make_shared<UIView>(CGRectMake(x, y, 370, hairline));
  line->setBackgroundColor(LMR::colorWithHexValue(0xE4E4E4));
  headerWrapper()->addSubview(line);
}

void EDFileUploadMetadataViewController::loadView() {
  UIViewController::loadView();
  view()->setBackgroundColor(LMR::colorWithHexValue(0xEEEEEE));
  navigationItem()->setLeftBarButtonItem(cancelButton());
  navigationItem()->setRightBarButtonItem(addButton());
  view()->addSubview(previewImage());
  if (m_openInMode)
    layoutForOpenIn();
  else
    layoutForMedia();
  const CGFloat panelBottom = CGRectGetMaxY(headerWrapper()->frame());
  descriptionLabel()->setFrame(CGRectMake(35, panelBottom + 10, 480, 35));
  view()->addSubview(descriptionLabel());
  descriptionTextView()->setFrame(CGRectMake(35, CGRectGetMaxY(descriptionLabel()->frame()), 480, 128));
  view()->addSubview(descriptionTextView());
}

void EDFileUploadMetadataViewController::layoutForMedia() {
  navigationItem()->setTitle(EDUploadForm_text("Review Material Info"));
  headerWrapper()->setFrame(CGRectIntegral(CGRectMake(CGRectGetMaxX(previewImage()->frame()) + 17, 15, 380, 90)));
  view()->addSubview(headerWrapper());
  placeRow(nameLabel(), nameField(), 0, 8);
  placeRow(authorLabel(), authorField(), 45, 8);
  addSeparator(10, 45);
}

void EDFileUploadMetadataViewController::layoutForOpenIn() {
  navigationItem()->setTitle(EDUploadForm_text("Add to Lumora"));
  headerWrapper()->setFrame(CGRectIntegral(CGRectMake(CGRectGetMaxX(previewImage()->frame()) + 17, 15, 380, 135)));
  view()->addSubview(headerWrapper());
  placeRow(addToLabel(), addToLabelView(), 0, 0);
  m_nameLabel = rowLabel(EDUploadForm_text("Name"), 45);
  placeRow(nameLabel(), nameField(), 45, 0);
  m_authorLabel = rowLabel(EDUploadForm_text("Author"), 90);
  placeRow(authorLabel(), authorField(), 90, 0);
  addSeparator(addToLabelView()->frame().origin.x, 45);
  addSeparator(nameField()->frame().origin.x, 90);
}

void EDFileUploadMetadataViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  const auto parent = navigationController();
  const UIViewPtr host = parent ? parent->view() : view();
  const auto &veil = loadingView();
  if (veil->superview() != host) host->addSubview(veil);
  host->bringSubviewToFront(veil);
  veil->setFrame(CGRectIntegral(host->frame()));
  if (m_completedView && parent) m_completedView->setFrame(view()->bounds());
}

void EDFileUploadMetadataViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  const auto center = NSNotificationCenter::defaultCenter();
  const std::weak_ptr<EDFileUploadMetadataViewController> weak = me();
  if (!m_updateError)
    m_updateError = EDMaterialImport::observeOnMain(kLMRMaterialUpdateDidErrorNotification, [weak](const NSNotification &) {
      const auto self = weak.lock();
      if (!self) return;
      self->restoreIdleTimer();
      EDMaterialImport::tellDismissed(self->m_delegate);
      self->dismissViewControllerAnimatedCompletion(true);
    });
  if (!m_reachability)
    m_reachability = EDMaterialImport::observeOnMain(kNetworkReachabilityChangedNotification, [weak](const NSNotification &) {
      if (const auto self = weak.lock()) self->reachabilityChanged();
    });
  if (!m_keyboardHide)
    m_keyboardHide = center->addObserverForName(UIKeyboardWillHideNotification, {}, NSNotificationDelivery(),
                                                [weak](const NSNotification &) {
                                                  if (const auto self = weak.lock()) self->keyboardWillHide();
                                                });
}

void EDFileUploadMetadataViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  const auto center = NSNotificationCenter::defaultCenter();
  for (auto *token : {&m_updateError, &m_reachability, &m_keyboardHide}) {
    if (*token) center->removeObserver(*token);
    token->reset();
  }
}

void EDFileUploadMetadataViewController::reachabilityChanged() {
  if (EDUploadForm_reachable()) return;
  // The manager's later reports no longer reach a closed form: the timer comes back now.
  restoreIdleTimer();
  dismissViewControllerAnimatedCompletion(true);
}

void EDFileUploadMetadataViewController::restoreIdleTimer() {
  if (!m_idleTimerTaken) return;
  m_idleTimerTaken = false;
  EDUploadForm_setIdleTimerDisabled(false);
}

// Editing.

qsizetype EDFileUploadMetadataViewController::nameFieldLength() const {
  return m_nameField ? EDUploadForm_trimSpaces(m_nameField->text()).size() : 0;
}

void EDFileUploadMetadataViewController::updateAddButton() {
  addButton()->setEnabled(!m_uploading && nameFieldLength() > 0);
}

void EDFileUploadMetadataViewController::validateNameField() { updateAddButton(); }
void EDFileUploadMetadataViewController::textFieldDidBeginEditing(const UITextFieldPtr &) { updateAddButton(); }
void EDFileUploadMetadataViewController::textFieldDidEndEditing(const UITextFieldPtr &) { updateAddButton(); }

bool EDFileUploadMetadataViewController::performActionWithSenderForEvent(const QString &action,
                                                                        const UIActionTargetPtr &sender,
                                                                        const std::shared_ptr<UIEvent> &event) {
  if (action == kEDUploadFormAdd)
    didTapAdd();
  else if (action == kEDUploadFormCancel)
    didTapCancel();
  else if (action == kEDUploadFormDone)
    didTapDone();
  else if (action == kEDUploadFormValidate)
    validateNameField();
  else
    return UIViewController::performActionWithSenderForEvent(action, sender, event);
  return true;
}

// Add.

void EDFileUploadMetadataViewController::didTapAdd() {
  if (m_uploading || nameFieldLength() == 0) return;
  if (!EDUploadForm_reachable()) {
    m_alert = ED::alertViewWithSelectedIndexHandler(
        QString(), EDUploadForm_text("Uploading this material requires internet connection."), EDUploadForm_text("OK"),
        {});
    m_alert->show();
    return;
  }
  if (!LMRQXSession::teacherLocationURL().isNull()) {
    cleanupAndBeginDownload();
    return;
  }
  wakeUpTeacher();
}

void EDFileUploadMetadataViewController::wakeUpTeacher() {
  const std::weak_ptr<EDFileUploadMetadataViewController> weak = me();
  LMRLoginService::sharedInstance()->wakeTeacherWithCompletionHandler([weak](const auto &, const auto &) {
    LMRTeacherService().fetchAndSetCurrentTeacherWithHandler([weak](const auto &, const NSErrorPtr &error) {
      dispatch_async(dispatch_get_main_queue(), [weak, error] {
        const auto self = weak.lock();
        if (!self) return;
        if (!error) {
          self->cleanupAndBeginDownload();
          return;
        }
        // Nothing was queued; the teacher can try again.
        self->m_alert = ED::alertViewWithSelectedIndexHandler(
            EDUploadForm_text("Unable to add material"),
            EDUploadForm_text("Server is temporarily unavailable. Please try again later."), EDUploadForm_text("OK"), {});
        self->m_alert->show();
      });
    });
  });
}

void EDFileUploadMetadataViewController::cleanupAndBeginDownload() {
  view()->endEditing(true);
  nameField()->resignFirstResponder();
  authorField()->resignFirstResponder();
  descriptionTextView()->resignFirstResponder();
  m_uploading = true;
  addButton()->setEnabled(false);
  cancelButton()->setEnabled(false);
  navigationItem()->setTitleView(nullptr);
  navigationItem()->setTitle(QString());
  showLoadingView();
  beganUpload();
}

EDMediaUploadMaterialPtr EDFileUploadMetadataViewController::typedMetadata() const {
  auto metadata = std::make_shared<EDMediaUploadMaterial>();
  metadata->setName(EDUploadForm_trimWhitespace(m_nameField->text()));
  metadata->setAuthor(EDUploadForm_trimWhitespace(m_authorField->text()));
  metadata->setDescription(m_descriptionTextView->text());
  return metadata;
}

void EDFileUploadMetadataViewController::beganUpload() {
  const auto manager = LMRUploadManager::sharedInstance();
  const auto metadata = typedMetadata();
  manager->setDelegate(std::static_pointer_cast<LMRUploadManagerDelegate>(me()));
  LMRUploadMaterialRequestPtr request;
  if (m_openInMode) {
    const QString extension = m_openInFile->effectiveExtension();
    const NSUInteger code = LMRUploadMaterialRequest::contentTypeFromFileExtension(extension);
    const LMRUploadMaterialRequest typed(QByteArray(), QString(), code, false);
    // The name as the teacher sees it already carries its extension.
    const auto stream =
        m_openInFile->uploadStream(serverFileName(m_fileDisplayName, QString()), typed.contentTypeString());
    request = std::make_shared<LMRUploadMaterialRequest>(stream, false);
    request->setContentType(code);
    request->setIsOpenInRequest(true);
    request->setPreUploadMetadata(metadata);
    request->setServiceUrl(m_selectedLiteCourse ? m_selectedLiteCourse->serviceUrl() : QString());
  } else {
    EDUploadForm_setIdleTimerDisabled(true);
    m_idleTimerTaken = true;
    metadata->setImage(previewImage()->image());
    const bool image = m_mediaType == EDUploadMediaTypeImage;
    const QString name = serverFileName(metadata->name(), image ? QStringLiteral("png") : QStringLiteral("mov"));
    const bool isCourseMaterial = LMRQXSession::currentCourse() != nullptr;
    if (m_uploadStream)
      request = std::make_shared<LMRUploadMaterialRequest>(m_uploadStream, isCourseMaterial);
    else
      request = std::make_shared<LMRUploadMaterialRequest>(
          m_mediaData, name, image ? LMRUploadContentTypePNG : LMRUploadContentTypeMovique, isCourseMaterial);
    request->setPreUploadMetadata(metadata);
    request->setIsOpenInRequest(false);
  }
  manager->addUploadMaterialTask(request);
}

// Outcomes.

void EDFileUploadMetadataViewController::didUploadMaterial(const std::shared_ptr<LMRMaterial> &material,
                                                           const std::shared_ptr<LMRUploadMaterialRequest> &) {
  restoreIdleTimer();
  if (m_openInMode) {
    const std::weak_ptr<EDFileUploadMetadataViewController> weak = me();
    dispatch_async(dispatch_get_main_queue(), [weak, material] {
      if (const auto self = weak.lock()) self->showOpenInConfirmationForMaterial(material);
    });
    return;
  }
  EDMaterialImport::post(kEDDidSelectMaterialNotification, material);
  dismissThenTellDelegate();
}

void EDFileUploadMetadataViewController::didErrorWhileUploadingMaterial(
    const NSErrorPtr &error, const std::shared_ptr<LMRUploadMaterialRequest> &) {
  restoreIdleTimer();
  presentTestAlertViewWithMessage(error);
}

void EDFileUploadMetadataViewController::presentTestAlertViewWithMessage(const NSErrorPtr &error) {
  QString title = EDUploadForm_text("Unable to add material");
  QString message = error ? error->localizedDescription() : QString();
  if (error && error->code() == kEDUploadFormNotFound) {
    message = EDUploadForm_text("Server is temporarily unavailable. Please try again later.");
  } else if (error && error->code() == kEDUploadFormForbidden) {
    const QString given = error->userInfo().value(QStringLiteral("ErrorTitleKey")).toString();
    if (!given.isEmpty()) title = given;
  }
  const std::weak_ptr<EDFileUploadMetadataViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak, title, message] {
    const auto self = weak.lock();
    if (!self) return;
    self->m_alert = ED::alertViewWithSelectedIndexHandler(title, message, EDUploadForm_text("OK"), [weak](NSInteger) {
      if (const auto form = weak.lock()) form->dismissThenTellDelegate();
    });
    self->m_alert->show();
  });
}

void EDFileUploadMetadataViewController::dismissThenTellDelegate() {
  const EDTeacherAddMaterialDelegateWeak delegate = m_delegate;
  dismissViewControllerAnimatedCompletion(true, [delegate] { EDMaterialImport::tellDismissed(delegate); });
}

void EDFileUploadMetadataViewController::didTapCancel() {
  restoreIdleTimer();
  dismissThenTellDelegate();
  EDMaterialImport::post(kEDDidSelectMaterialNotification);
}

void EDFileUploadMetadataViewController::didTapDone() { dismissThenTellDelegate(); }

void EDFileUploadMetadataViewController::showLoadingView() {
  const auto veil = loadingView();
  if (const auto host = veil->superview()) host->bringSubviewToFront(veil);
  UIView::animateWithDuration(0.3, [veil] { veil->layer()->setOpacity(1); });
}

void EDFileUploadMetadataViewController::hideLoadingView() {
  const auto veil = loadingView();
  UIView::animateWithDuration(0.3, [veil] { veil->layer()->setOpacity(0); });
}

// Open in: the destination.

void EDFileUploadMetadataViewController::didTapTitle(const UIViewPtr &tapped) {
  const UIViewPtr anchor = tapped ? tapped : std::static_pointer_cast<UIView>(addToLabelView());
  genericPopoverController()->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
      anchor->frame(), headerWrapper(), UIPopoverArrowDirectionAny, false);
}

void EDFileUploadMetadataViewController::didSelectLiteCourse(const LMRLiteCoursePtr &course) {
  m_selectedLiteCourse = course;
  addToLabelView()->title()->setText(course ? course->longName() : QString());
  addToLabelView()->setNeedsLayout();
}

void EDFileUploadMetadataViewController::didSelectMyMaterials() {
  m_selectedLiteCourse.reset();
  addToLabelView()->title()->setText(EDUploadForm_text("My Materials"));
  addToLabelView()->setNeedsLayout();
}

void EDFileUploadMetadataViewController::willRepositionPopoverToRectInView(const UIPopoverControllerPtr &popover,
                                                                          CGRect *rect, UIViewPtr *) {
  if (popover == m_genericPopoverController && rect) *rect = addToLabelView()->frame();
}

void EDFileUploadMetadataViewController::keyboardWillHide() {
  if (!m_genericPopoverController || !m_genericPopoverController->isPopoverVisible()) return;
  m_genericPopoverController->dismissPopoverAnimated(false);
  const std::weak_ptr<EDFileUploadMetadataViewController> weak = me();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, qint64(kEDUploadFormPopoverAgain * NSEC_PER_SEC)),
                 dispatch_get_main_queue(), [weak] {
                   const auto self = weak.lock();
                   if (!self) return;
                   self->genericPopoverController()->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
                       self->addToLabelView()->frame(), self->headerWrapper(), UIPopoverArrowDirectionAny, false);
                 });
}

// Open in: completion.

bool EDFileUploadMetadataViewController::isInsideOfACourse() {
  const auto session = LMRQXSession::sharedInstance();
  return session && !session->isShowingDashboard();
}

void EDFileUploadMetadataViewController::showOpenInConfirmationForMaterial(const std::shared_ptr<LMRMaterial> &material) {
  hideLoadingView();
  int configuration = EDOpenInCompletionAddedToMyMaterials;
  if (m_selectedLiteCourse) {
    const auto open = LMRQXSession::currentCourse();
    if (isInsideOfACourse() && open && open->externalId() == m_selectedLiteCourse->id()) {
      configuration = EDOpenInCompletionAddedToOpenCourse;
      EDMaterialImport::post(kLMRDidAddMaterialNotification, material);
    } else {
      configuration = EDOpenInCompletionAddedToCourse;
    }
  }
  addOpenInCompletedViewWithConfigurationType(configuration);
}

void EDFileUploadMetadataViewController::addCompletedNavigationBarItems() {
  navigationItem()->setRightBarButtonItem(doneButton());
  navigationItem()->setLeftBarButtonItem(nullptr);
  navigationItem()->setHidesBackButton(true);
  navigationItem()->setTitleView(nullptr);
  navigationItem()->setTitle(EDUploadForm_text("Material added"));
}

void EDFileUploadMetadataViewController::addOpenInCompletedViewWithConfigurationType(int configuration) {
  addCompletedNavigationBarItems();
  const auto parent = navigationController();
  const CGRect frame = parent ? CGRectMake(0, 0, view()->bounds().size.width, view()->bounds().size.height)
                              : view()->bounds();
  m_completedView = EDOpenInAddedView::viewWithFrame(frame, configuration);
  m_completedView->setDelegate(std::static_pointer_cast<EDOpenInAddedViewDelegate>(me()));
  if (configuration == EDOpenInCompletionAddedToMyMaterials) {
    m_completedView->setFileName(m_fileDisplayName);
    m_completedView->setDefaultImage(previewImage()->image());
  } else {
    m_completedView->setLiteCourse(m_selectedLiteCourse);
  }
  view()->addSubview(m_completedView);
}

void EDFileUploadMetadataViewController::didTapOpenPreviousApp() {
  if (m_previousAppBundleIdentifier.isEmpty()) return;
  (void)EDLaunchApplicationWithIdentifier(m_previousAppBundleIdentifier, false);
}

void EDFileUploadMetadataViewController::didTapOpenCourse() {
  const LMRLiteCoursePtr course = m_selectedLiteCourse;
  const std::weak_ptr<EDFileUploadMetadataViewController> weak = me();
  dismissViewControllerAnimatedCompletion(true, [weak, course] {
    if (const auto self = weak.lock()) self->wantsToNavigateToCourseSection(course, kEDUploadFormMaterialsSection);
  });
}

void EDFileUploadMetadataViewController::wantsToNavigateToCourseSection(const LMRLiteCoursePtr &course,
                                                                        NSUInteger section) {
  const auto root = EDRootViewController::sharedInstance();
  if (!root || !course) return;
  if (const auto study = root->studyViewController()) study->openTeacherCourseFromOpenInSection(course, section);
}

void EDFileUploadMetadataViewController::didTapCourseMaterials() {
  const LMRLiteCoursePtr course = m_selectedLiteCourse;
  dismissViewControllerAnimatedCompletion(true, [course] {
    if (!course || course->id().isEmpty()) return;
    const auto root = EDRootViewController::sharedInstance();
    const auto study = root ? root->studyViewController() : nullptr;
    if (!study) return;
    study->navigateToTeacherCourseWithNavigateURL(EDUINavigationURL::uiNavigationURLWithCourseIDNotebookSectionOptions(
        course->id(), kEDUploadFormMaterialsSection, QString()));
  });
}

void EDFileUploadMetadataViewController::didTapMyMaterials() { presentMyMaterialsWithMyMaterialsMode(true); }

void EDFileUploadMetadataViewController::presentMyMaterialsWithMyMaterialsMode(bool) {
  const auto materials = EDTeacherScreens::makeMyMaterials();
  dismissViewControllerAnimatedCompletion(true, [materials] {
    const auto root = EDRootViewController::sharedInstance();
    if (!root || !materials) return;
    auto navigation = std::make_shared<UINavigationController>(materials);
    navigation->setModalPresentationStyle(UIModalPresentationPageSheet);
    root->presentViewControllerAnimatedCompletion(navigation, true);
  });
}
