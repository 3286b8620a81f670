#pragma once
// The editor of a custom info page, new or stored: a title row and a rich-text body. Done creates
// a new page or sends a copy of the stored one; the page the session holds changes only when the
// course is fetched again, so a failed save leaves it as it was and the form keeps the input.

#include "Controllers/Teacher/Info/EDPageEditDelegate.h"
#include "Controllers/Teacher/RichText/LMRRichTextView.h"
#include "Shell/Views/TextEntry/EDCellTextField.h"

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIViewController.h"

#include <memory>

class LMRPage;

class EDInfoCustomEditViewController : public UIViewController, public UITextViewDelegate {
public:
  static constexpr CGFloat kMargin = 28;

  EDInfoCustomEditViewController() = default;
  ~EDInfoCustomEditViewController() override;

  const std::shared_ptr<LMRPage> &page() const { return m_page; }
  void setPage(const std::shared_ptr<LMRPage> &page) { m_page = page; }
  std::shared_ptr<EDPageEditDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDPageEditDelegate> &delegate) { m_delegate = delegate; }

  const EDCellTextFieldPtr &pageTitleTextField();
  const UILabelPtr &contentLabel();
  const LMRRichTextViewPtr &pageBodyTextView();
  CGRect keyboardRect() const { return m_keyboardRect; }
  // The body's HTML; empty while the placeholder shows.
  QString pageBody();
  // Empty text: the placeholder; else the HTML shown in the body's style.
  void setPageBody(const QString &html);
  static const QVariantMap &pageBodyAttributes();

  void loadPage();
  void save();
  void textFieldChange();

  void loadView() override;
  void viewWillLayoutSubviews() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) override;
  void keyboardWillShow(const NSNotification &notification);
  void keyboardWillHide(const NSNotification &notification);

  void textViewDidBeginEditing(const UITextViewPtr &textView) override;
  void textViewDidEndEditing(const UITextViewPtr &textView) override;

private:
  std::shared_ptr<EDInfoCustomEditViewController> self() {
    return std::static_pointer_cast<EDInfoCustomEditViewController>(shared_from_this());
  }
  void reportValidity();
  void saveFinished(const std::shared_ptr<LMRPage> &page, const NSErrorPtr &error, bool added);
  void showPlaceholder();
  bool showsPlaceholder() const { return m_showsPlaceholder; }

  std::shared_ptr<LMRPage> m_page;
  std::weak_ptr<EDPageEditDelegate> m_delegate;
  EDCellTextFieldPtr m_pageTitleTextField;
  UILabelPtr m_contentLabel;
  LMRRichTextViewPtr m_pageBodyTextView;
  CGRect m_keyboardRect = CGRectZero;
  bool m_showsPlaceholder = false;
  bool m_observingKeyboard = false;
};
using EDInfoCustomEditViewControllerPtr = std::shared_ptr<EDInfoCustomEditViewController>;
