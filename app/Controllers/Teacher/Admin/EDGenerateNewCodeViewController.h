#pragma once
// The small popover that replaces a course's enrolment code: a warning with the current code, Get
// New Code and Cancel. A new code from the server goes into the session's course and to the
// delegate; a failure changes nothing (the transport shows its own alerts).

#include "Shell/Controls/EDCellButton.h"
#include "Shell/Views/EDLoadingView.h"
#include "Teacher/LMRCourseService.h"

#include "UIKit/UILabel.h"
#include "UIKit/UIViewController.h"

#include <memory>

class EDGenerateNewCodeViewController;
using EDGenerateNewCodeViewControllerPtr = std::shared_ptr<EDGenerateNewCodeViewController>;

class EDGenerateNewCodeViewControllerDelegate {
public:
  virtual ~EDGenerateNewCodeViewControllerDelegate() = default;
  virtual void didGenerateNewCode(const QString &code) = 0;
  virtual void didTapCancel() = 0;
};

class EDGenerateNewCodeViewController : public UIViewController {
public:
  static constexpr CGFloat kButtonHeight = 44;
  static constexpr double kShowLoadingDuration = 0.3;
  static constexpr double kHideLoadingDelay = 0.1;

  const QString &code() const { return m_code; }
  // Also the instructions: the warning, then the code.
  void setCode(const QString &code);
  std::shared_ptr<EDGenerateNewCodeViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDGenerateNewCodeViewControllerDelegate> &delegate) { m_delegate = delegate; }

  // Made on first use.
  const UILabelPtr &codeInstructions();
  const EDCellButtonPtr &newCodeButton();
  const EDCellButtonPtr &cancelButton();
  const EDLoadingViewPtr &loadingView();
  CGSize sizeForCodeInstructions();

  void didTapGetNewCode();
  void didTapCancel();
  void showLoadingView();
  void hideLoadingView();
  // YES while a request runs.
  bool isRequesting() const { return m_requesting; }

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;

private:
  std::shared_ptr<EDGenerateNewCodeViewController> self();
  void didGetAnswer(const LMRNewEnrollmentCodePtr &answer, const NSErrorPtr &error);

  QString m_code;
  std::weak_ptr<EDGenerateNewCodeViewControllerDelegate> m_delegate;
  std::unique_ptr<LMRCourseService> m_service;
  UILabelPtr m_codeInstructions;
  EDCellButtonPtr m_newCodeButton;
  EDCellButtonPtr m_cancelButton;
  EDLoadingViewPtr m_loadingView;
  bool m_requesting = false;
};
