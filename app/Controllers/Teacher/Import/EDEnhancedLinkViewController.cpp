#include "Controllers/Teacher/Import/EDEnhancedLinkViewController.h"

#include "Controllers/Teacher/Import/EDEnhancedLinkMetadataViewController.h"
#include "Controllers/Teacher/Import/EDStoreLinkViewController.h"
#include "Shell/Categories/UIColor+LMR.h"
#include "Shell/UIAlertView+BlockBased.h"
#include "Teacher/NSString+LMR.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Services/Pasteboard/UIPasteboard.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kEDEnhancedLinkEnter = QStringLiteral("didTapEnterLink:");
const QString kEDEnhancedLinkCancel = QStringLiteral("didTapCancel:");
const QString kEDEnhancedLinkChanged = QStringLiteral("textFieldChanged:");

QString EDEnhancedLink_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

NSMutableParagraphStylePtr EDEnhancedLink_paragraphStyle() {
  auto style = std::make_shared<NSMutableParagraphStyle>();
  style->setAlignment(NSTextAlignmentLeft);
  style->setLineSpacing(0.8);
  style->setParagraphSpacing(0);
  style->setParagraphSpacingBefore(3);
  style->setHeadIndent(10);
  style->setFirstLineHeadIndent(10);
  style->setTailIndent(0);
  style->setLineHeightMultiple(0.8);
  style->setLineBreakMode(NSLineBreakByWordWrapping);
  style->setBaseWritingDirection(NSWritingDirectionLeftToRight);
  if (QVSystemVersionAtLeast8_0()) {
    style->setMinimumLineHeight(18);
    style->setMaximumLineHeight(18);
  }
  return style;
}

// The six runs of the supported links: a title, then what it adds.
NSAttributedStringPtr EDEnhancedLink_helpText() {
  const auto style = EDEnhancedLink_paragraphStyle();
  const QVariantMap title{{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(14))},
                          {NSForegroundColorAttributeName, QVariant::fromValue(LMR::colorWithHexValue(0x4D4C4C))},
                          {NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style))}};
  const QVariantMap detail{{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(13))},
                           {NSForegroundColorAttributeName, QVariant::fromValue(LMR::colorWithHexValue(0x807F7F))},
                           {NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style))}};
  auto text = std::make_shared<NSMutableAttributedString>(QString());
  const auto run = [&](const char *key, const QString &suffix, const QVariantMap &attributes) {
    text->appendAttributedString(NSAttributedString(EDEnhancedLink_text(key) + suffix, attributes));
  };
  run("Corvane Store Link", QStringLiteral("\n"), title);
  run("Add an item from the Corvane Store.", QStringLiteral("\n\n"), detail);
  run("Web Link", QStringLiteral("\n"), title);
  run("Add a link to any Web Page.", QStringLiteral("\n\n"), detail);
  run("Feed Link", QStringLiteral("\n"), title);
  run("Automatically add materials from a lecture capture system or other feed.", QStringLiteral("\n\n"), detail);
  return text;
}
} // namespace

std::shared_ptr<EDEnhancedLinkViewController> EDEnhancedLinkViewController::me() {
  return std::static_pointer_cast<EDEnhancedLinkViewController>(shared_from_this());
}

const UITextFieldPtr &EDEnhancedLinkViewController::urlField() {
  if (!m_urlField) {
    m_urlField = std::make_shared<UITextField>();
    m_urlField->setBorderStyle(UITextBorderStyleNone);
    m_urlField->setBackgroundColor(UIColor::whiteColor());
    m_urlField->layer()->setBorderColor(UIColor::whiteColor()->CGColor());
    m_urlField->layer()->setBorderWidth(1.0 / UIScreen::mainScreen()->scale());
    m_urlField->layer()->setCornerRadius(5);
    m_urlField->setLeftView(std::make_shared<UIView>(CGRectMake(0, 0, 10, 10)));
    m_urlField->setLeftViewMode(UITextFieldViewModeAlways);
    m_urlField->setFont(UIFont::systemFontOfSize(16));
    m_urlField->setKeyboardType(UIKeyboardTypeURL);
    m_urlField->setAutocorrectionType(UITextAutocorrectionTypeNo);
    m_urlField->setAutocapitalizationType(UITextAutocapitalizationTypeNone);
    m_urlField->setClearButtonMode(UITextFieldViewModeWhileEditing);
    m_urlField->setPlaceholder(EDEnhancedLink_text("www.example.edu/lecture"));
    m_urlField->setDelegate(std::static_pointer_cast<UITextFieldDelegate>(me()));
    m_urlField->addTargetActionForControlEvents(std::static_pointer_cast<UIActionTarget>(me()), kEDEnhancedLinkChanged,
                                                UIControlEventEditingChanged);
  }
  return m_urlField;
}

const UITextViewPtr &EDEnhancedLinkViewController::instructionTextView() {
  if (!m_instructionTextView) {
    m_instructionTextView = std::make_shared<UITextView>();
    m_instructionTextView->setEditable(false);
    m_instructionTextView->setBackgroundColor(LMR::colorWithHexValue(0xEEEEEE));
    m_instructionTextView->layer()->setCornerRadius(5);
    m_instructionTextView->setAttributedText(EDEnhancedLink_helpText());
  }
  return m_instructionTextView;
}

const UIBarButtonItemPtr &EDEnhancedLinkViewController::enterButton() {
  if (!m_enterButton) {
    m_enterButton = std::make_shared<UIBarButtonItem>(EDEnhancedLink_text("Enter"), UIBarButtonItemStylePlain,
                                                      std::static_pointer_cast<UIActionTarget>(me()), kEDEnhancedLinkEnter);
    m_enterButton->setEnabled(false);
  }
  return m_enterButton;
}

const UIBarButtonItemPtr &EDEnhancedLinkViewController::cancelButton() {
  if (!m_cancelButton)
    m_cancelButton = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemCancel,
                                                       std::static_pointer_cast<UIActionTarget>(me()), kEDEnhancedLinkCancel);
  return m_cancelButton;
}

const UIViewPtr &EDEnhancedLinkViewController::loadingView() {
  if (!m_loadingView) {
    m_loadingView = std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, view()->bounds().size.height));
    m_loadingView->setBackgroundColor(UIColor::colorWithWhite(1, 0.5));
  }
  return m_loadingView;
}

const std::shared_ptr<EDEnhancedLinkMetadataViewController> &EDEnhancedLinkViewController::enhancedLinkMetadataViewController() {
  if (!m_metadataViewController) {
    m_metadataViewController = std::make_shared<EDEnhancedLinkMetadataViewController>();
    m_metadataViewController->setEdgesForExtendedLayout(UIRectEdgeNone);
  }
  return m_metadataViewController;
}

void EDEnhancedLinkViewController::loadView() {
  UIViewController::loadView();
  const auto root = view();
  root->setBackgroundColor(LMR::colorWithHexValue(0xEEEEEE));

  auto heading = std::make_shared<UILabel>(CGRectMake(30, 88, 540, 35));
  heading->setTextAlignment(NSTextAlignmentLeft);
  heading->setFont(UIFont::systemFontOfSize(14));
  heading->setTextColor(LMR::colorWithHexValue(0x807F7F));
  heading->setText(EDEnhancedLink_text("SUPPORTED LINKS:"));
  root->addSubview(heading);

  const auto help = instructionTextView();
  if (QVSystemVersionAtLeast8_0()) {
    const CGSize fitted = help->sizeThatFits(CGSizeMake(510, CGFLOAT_MAX));
    help->setFrame(CGRectMake(25, 120, 510, std::ceil(fitted.height)));
  } else {
    help->setFrame(CGRectMake(15, 120, 510, 160));
  }
  root->addSubview(help);

  urlField()->setFrame(CGRectMake(33, 30, 478, 44));
  root->addSubview(urlField());

  navigationItem()->setLeftBarButtonItems({cancelButton(), UIBarButtonItem::fixedSpaceItemOfWidth(25)});
  navigationItem()->setRightBarButtonItems({enterButton(), UIBarButtonItem::fixedSpaceItemOfWidth(25)});
  navigationItem()->setTitle(EDEnhancedLink_text("Enter a Link"));
  prepopulateURLField();
}

void EDEnhancedLinkViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  if (const auto navigation = navigationController())
    navigation->navigationBar()->setBarTintColor(LMR::colorWithHexValue(0xF5F5F5));
}

bool EDEnhancedLinkViewController::performActionWithSenderForEvent(const QString &action,
                                                                  const UIActionTargetPtr &sender,
                                                                  const std::shared_ptr<UIEvent> &event) {
  if (action == kEDEnhancedLinkEnter)
    didTapEnterLink();
  else if (action == kEDEnhancedLinkCancel)
    didTapCancel();
  else if (action == kEDEnhancedLinkChanged)
    textFieldChanged();
  else
    return UIViewController::performActionWithSenderForEvent(action, sender, event);
  return true;
}

bool EDEnhancedLinkViewController::validateURLString(const QString &string) {
  const NSURL url = NSURL::URLWithString(string);
  return url && !url.scheme().isEmpty() && !url.host().isEmpty();
}

bool EDEnhancedLinkViewController::checkForSpaces(const QString &string) {
  return std::any_of(string.cbegin(), string.cend(), [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; });
}

bool EDEnhancedLinkViewController::isEmptyURL() const { return !m_enterButton || !m_enterButton->isEnabled(); }

void EDEnhancedLinkViewController::updateEnterButton(const QString &text) {
  // An address of white space alone would only ever be sent as "http://".
  enterButton()->setEnabled(!m_checking && !LMR::isEmptyString(text));
}

void EDEnhancedLinkViewController::prepopulateURLField() {
  const auto board = UIPasteboard::generalPasteboard();
  if (const NSURL url = board->URL()) {
    urlField()->setText(url.absoluteString());
  } else if (const QString text = board->string(); validateURLString(text)) {
    urlField()->setText(text);
  }
  updateEnterButton(urlField()->text());
}

bool EDEnhancedLinkViewController::shouldChangeCharactersInRangeReplacementString(const UITextFieldPtr &textField,
                                                                                  NSRange range, const QString &string) {
  QString after = textField->text();
  after.replace(qsizetype(range.location), qsizetype(range.length), string);
  updateEnterButton(after);
  return true;
}

void EDEnhancedLinkViewController::textFieldChanged() { updateEnterButton(urlField()->text()); }

bool EDEnhancedLinkViewController::textFieldShouldReturn(const UITextFieldPtr &) {
  if (isEmptyURL()) return true;
  didTapEnterLink();
  enterButton()->setEnabled(false);
  return true;
}

void EDEnhancedLinkViewController::showAlert(const QString &message) {
  m_alert = ED::alertViewWithSelectedIndexHandler(QString(), message, EDEnhancedLink_text("OK"), [](NSInteger) {});
  m_alert->show();
}

void EDEnhancedLinkViewController::didTapEnterLink() {
  if (m_checking) return;
  const QString trimmed = LMR::trim(urlField()->text());
  if (LMR::isEmptyString(trimmed)) return;
  if (checkForSpaces(trimmed)) {
    showAlert(EDEnhancedLink_text("This is not a valid URL. Try again."));
    return;
  }
  const QString address = validateURLString(trimmed) ? trimmed : QStringLiteral("http://") + trimmed;
  showChecking();
  const std::weak_ptr<EDEnhancedLinkViewController> weak = me();
  LMRMaterialService().previewForURL(LMR::trim(address), [weak](const LMRURLPreviewPtr &preview, const NSErrorPtr &error) {
    const auto self = weak.lock();
    if (!self) return;
    if (error || !preview) {
      // Back to idle, so that the teacher can correct the address or try again.
      self->endChecking();
      self->showAlert(EDEnhancedLink_text("Unable to check this link. Please try again later."));
      return;
    }
    self->handleLinkTypeForPreViewUrl(preview);
    if (self->m_loadingView) self->m_loadingView->removeFromSuperview();
  });
}

void EDEnhancedLinkViewController::showChecking() {
  m_checking = true;
  urlField()->setEnabled(false);
  enterButton()->setEnabled(false);

  auto label = std::make_shared<UILabel>();
  label->setFont(UIFont::systemFontOfSize(16));
  label->setTextColor(LMR::colorWithHexValue(0x4D4D4D));
  label->setText(EDEnhancedLink_text("Checking link..."));
  label->sizeToFit();
  auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
  const CGRect labelFrame = label->frame();
  spinner->setFrame(CGRectMake(CGRectGetMaxX(labelFrame) + 2, (labelFrame.size.height - spinner->frame().size.height) / 2,
                               spinner->frame().size.width, spinner->frame().size.height));
  spinner->startAnimating();
  auto checking = std::make_shared<UIView>(CGRectMake(0, 0, labelFrame.size.width, labelFrame.size.height));
  checking->addSubview(label);
  checking->addSubview(spinner);
  navigationItem()->setTitleView(checking);

  view()->addSubview(loadingView());
  view()->bringSubviewToFront(loadingView());
}

void EDEnhancedLinkViewController::endChecking() {
  m_checking = false;
  if (m_loadingView) m_loadingView->removeFromSuperview();
  navigationItem()->setTitleView(nullptr);
  urlField()->setEnabled(true);
  updateEnterButton(urlField()->text());
}

void EDEnhancedLinkViewController::pushIfAbsent(const UIViewControllerPtr &controller) {
  const auto navigation = navigationController();
  if (!navigation) return;
  const auto stack = navigation->viewControllers();
  if (std::find(stack.begin(), stack.end(), controller) == stack.end())
    navigation->pushViewControllerAnimated(controller, false);
}

void EDEnhancedLinkViewController::handleLinkTypeForPreViewUrl(const LMRURLPreviewPtr &preview) {
  if (preview->isValidStoreItem()) {
    const auto review = std::make_shared<EDStoreLinkViewController>();
    review->setEdgesForExtendedLayout(UIRectEdgeNone);
    review->navigationItem()->setHidesBackButton(true);
    review->setPreviewUrl(preview);
    pushIfAbsent(review);
    return;
  }
  hideKeyboard();
  const auto form = enhancedLinkMetadataViewController();
  form->setDelegate(std::static_pointer_cast<EDTeacherAddMaterialDelegate>(me()));
  form->setIsAddingToPost(m_isAddingToPost);
  form->navigationItem()->setHidesBackButton(true);
  form->setPreviewUrl(preview);
  // The name loads the form's view, which decides then whether to offer the subscription.
  form->setNameFieldText(!LMR::isEmptyString(preview->title()) ? preview->title() : preview->finalUrl());
  form->setAuthorFieldText(preview->author());
  form->setLinkFieldText(preview->finalUrl());
  form->setDescriptionFieldText(preview->description());
  pushIfAbsent(form);
}

void EDEnhancedLinkViewController::hideKeyboard() {
  if (isViewLoaded()) view()->endEditing(true);
  if (m_urlField) m_urlField->resignFirstResponder();
}

void EDEnhancedLinkViewController::didTapCancel() {
  const EDTeacherAddMaterialDelegateWeak delegate = m_delegate;
  dismissViewControllerAnimatedCompletion(true, [delegate] { EDMaterialImport::tellDismissed(delegate); });
  EDMaterialImport::post(kEDDidSelectMaterialNotification);
}

void EDEnhancedLinkViewController::didDismissViewController() { EDMaterialImport::tellDismissed(m_delegate); }
