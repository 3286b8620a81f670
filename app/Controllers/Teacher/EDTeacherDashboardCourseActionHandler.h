#pragma once
// The action sheet of one dashboard course: Duplicate, Send a Copy, Transfer (while no transfer
// is pending) and Add to Public Catalog (an affiliated owner's own course, neither marked nor in
// the store). It checks the chosen action's preconditions (network, course limit, course image)
// and opens its form sheet with the dashboard's dismiss handler.

#include "UIKit/UIActionSheet.h"
#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>

class LMRLiteCourse;

class EDTeacherDashboardCourseActionHandler : public UIActionSheetDelegate,
                                              public std::enable_shared_from_this<EDTeacherDashboardCourseActionHandler> {
public:
  using DismissHandler = std::function<void(NSUInteger reason)>;
  // The no-button index: dismissing with it runs nothing.
  static constexpr NSInteger kNoButton = 2147483647;

  EDTeacherDashboardCourseActionHandler(std::shared_ptr<LMRLiteCourse> course, UIViewControllerPtr currentViewController,
                                        DismissHandler dismissCompletion);

  const std::shared_ptr<LMRLiteCourse> &course() const { return m_course; }
  const UIActionSheetPtr &actionSheet() const { return m_actionSheet; }
  const UIViewControllerPtr &currentViewController() const { return m_currentViewController; }
  const DismissHandler &dismissHandler() const { return m_dismissHandler; }
  bool canAddToCatalog() const { return m_canAddToCatalog; }
  bool canTransfer() const { return m_canTransfer; }

  // sharrowTapped:inView:.
  void sharrowTappedInView(const CGRect &rect, const UIViewPtr &view);
  void didDismissWithButtonIndex(const UIActionSheetPtr &actionSheet, NSInteger buttonIndex) override;
  void dismissSheet();

  void duplicateTapped();
  void sendCopyTapped();
  void transferTapped();
  void addToCatalogTapped();
  // Nothing calls it: the pasteboard comes with sharing (said once in the log).
  void copyEnrollCodeTapped();

  // The hand-off forms: the send-copy form of a send type (0 a copy, 1 a transfer), and the
  // catalogue request, which hands itself over once its page has loaded. Unset, each logs once and
  // opens nothing.
  using SendFormMaker =
      std::function<UIViewControllerPtr(const std::shared_ptr<LMRLiteCourse> &, NSUInteger sendType, DismissHandler)>;
  using CatalogueFormMaker = std::function<void(const std::shared_ptr<LMRLiteCourse> &, DismissHandler,
                                                std::function<void(const UIViewControllerPtr &)> whenLoaded)>;
  static void setSendFormMaker(SendFormMaker maker);
  static void setCatalogueFormMaker(CatalogueFormMaker maker);

  static bool notReachable();
  static void displayNoConnection();
  static void displayNoCourseImageAlert();

private:
  void present(const UIViewControllerPtr &form);

  std::shared_ptr<LMRLiteCourse> m_course;
  UIActionSheetPtr m_actionSheet;
  UIViewControllerPtr m_currentViewController;
  DismissHandler m_dismissHandler;
  bool m_canAddToCatalog = false;
  bool m_canTransfer = false;
};
