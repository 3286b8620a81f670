#include "Controllers/Teacher/Info/EDInfoCustomEditViewController.h"


#include "Controllers/Courses/EDInfoDetailViewController.h"
#include "Controllers/Courses/NSMutableAttributedString+LMRAdditions.h"
#include "Controllers/Teacher/Info/EDInfoKeyboardObserving.h"
#include "Shell/Categories/NSError+EDErrorExtensions.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "Teacher/LMRPage.h"
#include "Teacher/LMRPageService.h"
#include "Teacher/NSString+LMR.h"

#include "Foundation/dispatch.h"
#include "Foundation/NSLocalizedString.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"

namespace {
UIColorPtr EDInfoCustomEdit_grey(int level) {
  return UIColor::colorWithRed(level / 255.0, level / 255.0, level / 255.0, 1);
}
} // namespace

EDInfoCustomEditViewController::~EDInfoCustomEditViewController() {
  if (m_observingKeyboard) NSNotificationCenter::defaultCenter()->removeObserver(this);
}

const QVariantMap &EDInfoCustomEditViewController::pageBodyAttributes() {
  // The same styles as the pages the students read.
  return EDInfoDetailViewController::defaultInfoPageBodyAttributes();
}

// MARK: - Views

const EDCellTextFieldPtr &EDInfoCustomEditViewController::pageTitleTextField() {
  if (m_pageTitleTextField) return m_pageTitleTextField;
  const QString title = NSLocalizedString(QStringLiteral("Title"));
  m_pageTitleTextField = EDCellTextField::make(CGRectZero, title, NSLocalizedString(QStringLiteral("New page's title")));
  m_pageTitleTextField->setTopBorderHidden(true);
  m_pageTitleTextField->setBottomBorderHidden(true);
  m_pageTitleTextField->layer()->setCornerRadius(5);
  m_pageTitleTextField->setBorderInsets(UIEdgeInsetsMake(0, 15, 0, 0));
  m_pageTitleTextField->setLeftMarginLabel(15);
  m_pageTitleTextField->setLabelWidth(sizeWithFont(title, UIFont::systemFontOfSize(16)).width + 40);
  m_pageTitleTextField->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  const auto field = m_pageTitleTextField->rightTextField();
  field->setClearButtonMode(UITextFieldViewModeWhileEditing);
  field->addTargetActionForControlEvents(self(), QStringLiteral("textFieldChange:"),
                                         &EDInfoCustomEditViewController::textFieldChange, UIControlEventEditingChanged);
  return m_pageTitleTextField;
}

const UILabelPtr &EDInfoCustomEditViewController::contentLabel() {
  if (m_contentLabel) return m_contentLabel;
  m_contentLabel = std::make_shared<UILabel>(CGRectZero);
  m_contentLabel->setText(NSLocalizedString(QStringLiteral("CONTENT")));
  m_contentLabel->setNumberOfLines(1);
  m_contentLabel->setFont(UIFont::systemFontOfSize(14));
  m_contentLabel->setTextColor(EDInfoCustomEdit_grey(102));
  m_contentLabel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  return m_contentLabel;
}

const LMRRichTextViewPtr &EDInfoCustomEditViewController::pageBodyTextView() {
  if (m_pageBodyTextView) return m_pageBodyTextView;
  m_pageBodyTextView = LMRRichTextView::make(CGRectZero);
  m_pageBodyTextView->setTextColor(UIColor::blackColor());
  m_pageBodyTextView->setBackgroundColor(UIColor::whiteColor());
  m_pageBodyTextView->setTextContainerInset(UIEdgeInsetsMake(8, 8, 8, 8));
  m_pageBodyTextView->layer()->setCornerRadius(6);
  m_pageBodyTextView->setClipsToBounds(true);
  m_pageBodyTextView->setDelegate(std::static_pointer_cast<UITextViewDelegate>(self()));
  return m_pageBodyTextView;
}

void EDInfoCustomEditViewController::loadView() {
  auto root = std::make_shared<UIView>(CGRectMake(0, 0, 703, 704));
  root->setBackgroundColor(EDInfoCustomEdit_grey(238));
  root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  if (const auto parent = parentViewController()) root->setFrame(parent->view()->frame());
  setView(root);
  const CGFloat width = root->bounds().size.width;
  pageTitleTextField()->setFrame(EDRectPixelAligned(CGRectMake(kMargin, kMargin, width - 2 * kMargin, 44)));
  contentLabel()->setFrame(EDRectPixelAligned(
      CGRectMake(kMargin, CGRectGetMaxY(m_pageTitleTextField->frame()) + 40, width - 2 * kMargin, 20)));
  root->addSubview(m_pageTitleTextField);
  root->addSubview(m_contentLabel);
  root->addSubview(pageBodyTextView());
}

void EDInfoCustomEditViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  const CGSize size = view()->bounds().size;
  const CGFloat y = CGRectGetMaxY(contentLabel()->frame()) + 5;
  const CGFloat height =
      CGRectIsEmpty(m_keyboardRect) ? size.height - y - 20 : size.height - m_keyboardRect.size.height - 95;
  pageBodyTextView()->setFrame(EDRectPixelAligned(CGRectMake(kMargin, y, size.width - 2 * kMargin, height)));
}

// MARK: - Appearing

void EDInfoCustomEditViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  loadPage();
  if (m_observingKeyboard) return;
  m_observingKeyboard = true;
  EDInfoObserveKeyboard(self());
}

void EDInfoCustomEditViewController::viewDidAppear(bool animated) {
  UIViewController::viewDidAppear(animated);
  if (isEditing()) pageTitleTextField()->becomeFirstResponder();
}

void EDInfoCustomEditViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  if (!m_observingKeyboard) return;
  m_observingKeyboard = false;
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void EDInfoCustomEditViewController::loadPage() {
  view();
  pageTitleTextField()->rightTextField()->setText(m_page ? m_page->title() : QString());
  reportValidity();
  setPageBody(m_page ? m_page->body() : QString());
}

// MARK: - Body

void EDInfoCustomEditViewController::showPlaceholder() {
  const auto body = pageBodyTextView();
  m_showsPlaceholder = true;
  body->setText(NSLocalizedString(QStringLiteral("Enter content")));
  body->setFont(UIFont::systemFontOfSize(16));
  body->setTextColor(UIColor::lightGrayColor());
}

void EDInfoCustomEditViewController::setPageBody(const QString &html) {
  if (LMR::isEmptyString(html)) {
    showPlaceholder();
    return;
  }
  m_showsPlaceholder = false;
  pageBodyTextView()->setTextColor(UIColor::blackColor());
  pageBodyTextView()->setAttributedText(LMR::attributedStringByConvertingHTML(html, pageBodyAttributes()));
}

QString EDInfoCustomEditViewController::pageBody() {
  return m_showsPlaceholder ? QString() : pageBodyTextView()->htmlString();
}

void EDInfoCustomEditViewController::textViewDidBeginEditing(const UITextViewPtr &) {
  if (!m_showsPlaceholder) return;
  m_showsPlaceholder = false;
  pageBodyTextView()->setText(QString());
  pageBodyTextView()->setTextColor(UIColor::blackColor());
}

void EDInfoCustomEditViewController::textViewDidEndEditing(const UITextViewPtr &) {
  if (pageBodyTextView()->text().isEmpty()) showPlaceholder();
}

// MARK: - Validity and saving

void EDInfoCustomEditViewController::reportValidity() {
  if (const auto d = delegate())
    d->canSavePage(!LMR::isEmptyString(pageTitleTextField()->rightTextField()->text()));
}

void EDInfoCustomEditViewController::textFieldChange() { reportValidity(); }

void EDInfoCustomEditViewController::save() {
  if (!m_page) return;
  const QString body = pageBody();
  const QString title = pageTitleTextField()->rightTextField()->text();
  const std::weak_ptr<EDInfoCustomEditViewController> weak = self();
  const bool added = m_page->isNewPage();
  const auto finished = [weak, added](const LMRPagePtr &page, const NSErrorPtr &error) {
    dispatch_async(dispatch_get_main_queue(), [weak, page, error, added] {
      if (const auto me = weak.lock()) me->saveFinished(page, error, added);
    });
  };
  if (added) {
    // One page at a time: the service names it "new-1".
    LMRPageService().addPageWithTitle(title, body, 1, finished);
    return;
  }
  // A copy goes out: the session's page changes only through the refetch.
  const auto sent = std::static_pointer_cast<LMRPage>(m_page->deepCopy());
  sent->setBody(body);
  sent->setTitle(title);
  LMRPageService().updatePage(sent, finished);
}

void EDInfoCustomEditViewController::saveFinished(const std::shared_ptr<LMRPage> &page, const NSErrorPtr &error,
                                                  bool added) {
  const auto d = delegate();
  if (!d) return;
  if (error) {
    if (ED::isErrorPresentedToUser(error))
      d->canSavePage(true);
    else
      d->didErrorOnUpdate(error);
    return;
  }
  if (added)
    d->didAddNewPage(page);
  else
    d->didUpdatePage(page);
}

// MARK: - Keyboard

void EDInfoCustomEditViewController::keyboardWillShow(const NSNotification &notification) {
  const CGRect end = notification.userInfo().value(UIKeyboardFrameEndUserInfoKey).value<CGRect>();
  const auto window = view()->window();
  const auto root = window ? window->rootViewController() : nullptr;
  m_keyboardRect = root ? root->view()->convertRectFromView(end, nullptr) : end;
  const std::weak_ptr<UIView> weak = view();
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      0.33, 0, UIViewAnimationOptionBeginFromCurrentState,
      [weak] {
        if (const auto v = weak.lock()) {
          v->setNeedsLayout();
          v->layoutIfNeeded();
        }
      },
      {});
}

void EDInfoCustomEditViewController::keyboardWillHide(const NSNotification &) {
  m_keyboardRect = CGRectZero;
  const std::weak_ptr<UIView> weak = view();
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      0.33, 0, UIViewAnimationOptionBeginFromCurrentState,
      [weak] {
        if (const auto v = weak.lock()) v->setNeedsLayout();
      },
      {});
}

void EDInfoCustomEditViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) {
  UIViewController::didRotateFromInterfaceOrientation(fromOrientation);
  view()->setNeedsLayout();
}
