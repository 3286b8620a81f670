#pragma once
// The root view of a search page: the results table over the whole view and a translucent header
// above it. Root pages (modes 0 and 2) show the search field and a Done button; pushed pages
// (modes 1 and 3) a back button and the quoted term. It also decides when the table shows its
// "No Results" label. Its elements are made on first use.

#include "Controllers/Search/EDSearchField.h"

#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIView.h"

#include <memory>
#include <vector>

class EDSearchResult;
class EDSearchTableViewController;
class EDSearchView;
using EDSearchViewPtr = std::shared_ptr<EDSearchView>;

class EDSearchView : public UIView, public UITextFieldDelegate {
public:
  // initWithFrame:, mode 2.
  static EDSearchViewPtr make(const CGRect &frame);
  explicit EDSearchView(const CGRect &frame = CGRectZero);

  std::int32_t mode() const { return m_mode; }
  void setMode(std::int32_t mode);

  const UIViewPtr &headerView();
  const UIViewPtr &navigationBarSeparator();
  const std::shared_ptr<EDSearchField> &searchField();
  const UIButtonPtr &backButton();
  const UIButtonPtr &cancelButton();
  const UILabelPtr &searchTermLabel();
  const std::shared_ptr<EDSearchTableViewController> &tableViewController();

  void layoutSubviews() override;
  // Editing changed: two characters or fewer after a finished search clear it; anything else
  // goes to the coordinator.
  void searchTextDidChange(const std::shared_ptr<UITextField> &field);
  bool textFieldShouldReturn(const UITextFieldPtr &textField) override;
  void showNoResultsLabel(bool show);
  // Shown exactly when the field's text is the recent session's string and nothing is listed.
  void updateNoResultsLabel();
  static void addValidSearchResultsToArray(const std::vector<std::shared_ptr<EDSearchResult>> &results,
                                           std::vector<std::shared_ptr<EDSearchResult>> &array);

private:
  std::shared_ptr<EDSearchView> self() { return std::static_pointer_cast<EDSearchView>(shared_from_this()); }
  void layoutFieldFace(CGFloat width, CGFloat statusBar);
  void layoutTermFace(CGFloat width, CGFloat statusBar);

  std::int32_t m_mode = 2;
  UIViewPtr m_headerView;
  UIViewPtr m_separator;
  std::shared_ptr<EDSearchField> m_searchField;
  UIButtonPtr m_backButton;
  UIButtonPtr m_cancelButton;
  UILabelPtr m_searchTermLabel;
  std::shared_ptr<EDSearchTableViewController> m_tableViewController;
};
