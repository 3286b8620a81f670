#pragma once
// Reporting a concern about a course: the form (a reason, a reply address, optional comments), the
// list of nine reasons, and the page that says how the report went. The form is the root of its
// own navigation container, presented modally; Send posts one store-authenticated request. A
// success replaces the stack by the result page (only Close is left); a refusal or no request at
// all pushes it over the form, which keeps its entries.

#include "Network/EDCUPRequest.h"
#include "Shell/Tables/EDTextFieldCell.h"
#include "Shell/Tables/EDTextViewCell.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITableViewController.h"

#include <limits>
#include <memory>

class EDEnhancedCourse;

class EDSelectConcernViewController;

class EDSelectConcernViewControllerDelegate {
public:
  virtual ~EDSelectConcernViewControllerDelegate() = default;
  virtual void selectConcernControllerDidSelectConcern(EDSelectConcernViewController *controller, int concern) = 0;
};

class EDSelectConcernViewController : public UITableViewController {
public:
  static constexpr int kConcernCount = 9;
  explicit EDSelectConcernViewController(UITableViewStyle style = UITableViewStyleGrouped);

  // The localized title of reasons 1 to 9; null otherwise.
  static QString titleForConcern(int concern);

  int selectedConcern() const { return m_selectedConcern; }
  void setSelectedConcern(int concern) { m_selectedConcern = concern; }
  std::shared_ptr<EDSelectConcernViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDSelectConcernViewControllerDelegate> &delegate) { m_delegate = delegate; }

  void viewDidLoad() override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

private:
  int m_selectedConcern = -1;
  std::weak_ptr<EDSelectConcernViewControllerDelegate> m_delegate;
};

class EDReportConcernFinishViewController : public UIViewController {
public:
  // 0 sent; -1 nothing sent (no request, no network); -2 the service answered with an error.
  explicit EDReportConcernFinishViewController(int status);

  static QString titleForStatus(int status);
  static QString bodyForStatus(int status);

  int status() const { return m_status; }
  const UILabelPtr &topLabel() const { return m_topLabel; }
  const UILabelPtr &bottomLabel() const { return m_bottomLabel; }
  const UIBarButtonItemPtr &closeBarItem() const { return m_closeBarItem; }

  void close();

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  int m_status;
  UILabelPtr m_topLabel, m_bottomLabel;
  UIBarButtonItemPtr m_closeBarItem;
};

class EDReportConcernViewController : public UITableViewController,
                                      public EDSelectConcernViewControllerDelegate,
                                      public EDTextFieldCellDelegate,
                                      public EDTextViewCellDelegate,
                                      public EDCUPRequestDelegate {
public:
  explicit EDReportConcernViewController(const std::shared_ptr<EDEnhancedCourse> &course);
  ~EDReportConcernViewController() override;

  // The rows' titles (rows 0 to 2); null for others.
  static QString titleForRow(NSInteger row);

  const std::shared_ptr<EDEnhancedCourse> &course() const { return m_course; }
  int selectedConcern() const { return m_selectedConcern; }
  const QString &email() const { return m_email; }
  const QString &comment() const { return m_comment; }
  bool isSending() const { return m_sending; }
  void setSending(bool sending);
  const UIViewPtr &titleView();
  const UILabelPtr &titleTopLabel() const { return m_titleTopLabel; }
  const UILabelPtr &titleBottomLabel() const { return m_titleBottomLabel; }
  const UIBarButtonItemPtr &sendBarItem() const { return m_sendBarItem; }
  const UIBarButtonItemPtr &cancelBarItem() const { return m_cancelBarItem; }

  // What goes to the request factory; keys the course cannot fill are left out.
  QVariantMap reportDictionary() const;

  void validateData();
  void send();
  void cancel();

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void viewWillDisappear(bool animated) override;
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView,
                                                 const NSIndexPath &indexPath) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

  void selectConcernControllerDidSelectConcern(EDSelectConcernViewController *controller, int concern) override;
  void textFieldCellBecameActive(EDTextFieldCell *cell) override;
  void textFieldCellChangedText(EDTextFieldCell *cell, const QString &text) override;
  void textViewCellBecameActive(EDTextViewCell *cell) override;
  void textViewCellChangedText(EDTextViewCell *cell, const QString &text) override;
  void didFinishWithData(const EDCUPRequestPtr &request, const std::optional<QByteArray> &data,
                         const NSErrorPtr &error) override;

private:
  std::shared_ptr<EDReportConcernViewController> selfPtr();
  void finishWithError(bool failed);
  void pushFinishPage(int status);

  std::shared_ptr<EDEnhancedCourse> m_course;
  int m_selectedConcern = -1;
  QString m_email;
  QString m_comment;
  bool m_sending = false;
  UIViewPtr m_titleView;
  UILabelPtr m_titleTopLabel, m_titleBottomLabel;
  UIBarButtonItemPtr m_sendBarItem, m_cancelBarItem;
  EDCUPRequestPtr m_request;
  std::weak_ptr<UIResponder> m_activeResponder;
  CGFloat m_lastLayoutWidth = std::numeric_limits<CGFloat>::max();
};

class EDReportConcernNavigationController : public UINavigationController {
public:
  using UINavigationController::UINavigationController;
  // Even as a form sheet the keyboard goes once no field is active.
  bool disablesAutomaticKeyboardDismissal() const override { return false; }
};
