#pragma once
// A search field with an optional Cancel button, as a table header or a navigation item's title
// view. The typing happens in an inner UITextField; the bar turns that field's editing into its
// own delegate's calls: Return is the search button, the clear button a change to empty text.

#include "UIButton.h"
#include "UITextField.h"
#include "UIView.h"

#include <QString>

#include <memory>

class UISearchBar;
using UISearchBarPtr = std::shared_ptr<UISearchBar>;

enum UISearchBarStyle : NSInteger {
  UISearchBarStyleDefault = 0,
  UISearchBarStyleProminent = 1,
  UISearchBarStyleMinimal = 2,
};

class UISearchBarDelegate {
public:
  virtual ~UISearchBarDelegate() = default;
  virtual bool searchBarShouldBeginEditing(const UISearchBarPtr &searchBar) {
    (void)searchBar;
    return true;
  }
  virtual void searchBarTextDidBeginEditing(const UISearchBarPtr &searchBar) { (void)searchBar; }
  virtual bool searchBarShouldEndEditing(const UISearchBarPtr &searchBar) {
    (void)searchBar;
    return true;
  }
  virtual void searchBarTextDidEndEditing(const UISearchBarPtr &searchBar) { (void)searchBar; }
  // searchBar:textDidChange:, after each user edit (the clear button included).
  virtual void textDidChange(const UISearchBarPtr &searchBar, const QString &searchText) {
    (void)searchBar, (void)searchText;
  }
  // searchBar:shouldChangeTextInRange:replacementText:; Return asks with "\n" before the search
  // button is clicked, and NO keeps it from being clicked.
  virtual bool shouldChangeTextInRangeReplacementText(const UISearchBarPtr &searchBar, NSRange range,
                                                      const QString &text) {
    (void)searchBar, (void)range, (void)text;
    return true;
  }
  virtual void searchBarSearchButtonClicked(const UISearchBarPtr &searchBar) { (void)searchBar; }
  virtual void searchBarCancelButtonClicked(const UISearchBarPtr &searchBar) { (void)searchBar; }
};

class UISearchBar : public UIView {
public:
  explicit UISearchBar(const CGRect &frame = CGRectZero);
  ~UISearchBar() override;

  QString text() const { return m_field->text(); }
  // A code set: no delegate call.
  void setText(const QString &text) { m_field->setText(text); }
  QString placeholder() const { return m_field->placeholder(); }
  void setPlaceholder(const QString &placeholder) { m_field->setPlaceholder(placeholder); }

  // Default: a grey bar under the field; minimal: no bar, the field on a light grey.
  UISearchBarStyle searchBarStyle() const { return m_style; }
  void setSearchBarStyle(UISearchBarStyle style);

  bool showsCancelButton() const { return m_showsCancelButton; }
  void setShowsCancelButton(bool shows) { setShowsCancelButtonAnimated(shows, false); }
  // Animated: the field narrows or widens and the button fades over 0.25 s.
  void setShowsCancelButtonAnimated(bool shows, bool animated);

  std::shared_ptr<UISearchBarDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::shared_ptr<UISearchBarDelegate> &delegate) { m_delegate = delegate; }

  // The field the user types in, and the Cancel button (null until first shown).
  UITextFieldPtr searchField() const;
  UIButtonPtr cancelButton() const { return m_cancelButton; }

  // The bar's editing is the inner field's.
  bool isFirstResponder() const override { return m_field->isFirstResponder(); }
  bool becomeFirstResponder() override { return searchField()->becomeFirstResponder(); }
  bool resignFirstResponder() override { return m_field->resignFirstResponder(); }

  // Any width; 44 points high.
  CGSize sizeThatFits(const CGSize &size) const override;
  void layoutSubviews() override;
  void drawRect(const CGRect &rect) override;

protected:
  void didMoveToSuperview() override;

private:
  void applyStyle();
  class FieldDelegate;
  friend class FieldDelegate;
  void ensureCancelButton();
  void cancelTapped();
  UISearchBarPtr self();

  UITextFieldPtr m_field;
  UIButtonPtr m_cancelButton;
  std::shared_ptr<FieldDelegate> m_fieldDelegate;
  std::weak_ptr<UISearchBarDelegate> m_delegate;
  UISearchBarStyle m_style = UISearchBarStyleDefault;
  bool m_showsCancelButton = false;
  mutable bool m_fieldAttached = false;
};
