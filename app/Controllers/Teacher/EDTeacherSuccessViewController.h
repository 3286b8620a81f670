#pragma once
// The confirmation the hand-off forms push once their request succeeded: a check mark, a bold
// message and an optional explanation; Done closes the whole sheet with reason 1.

#include "Shell/Controllers/EDBlockBasedModalViewController.h"

#include "UIKit/NSAttributedString.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

#include <memory>

class EDTeacherSuccessViewController : public EDBlockBasedModalViewController {
public:
  // initWithMessage:explanationText:.
  EDTeacherSuccessViewController(QString message, std::shared_ptr<NSAttributedString> explanation);

  const QString &message() const { return m_message; }
  const std::shared_ptr<NSAttributedString> &attributedExplanationText() const { return m_explanation; }
  const UIImageViewPtr &checkBoxImageView();
  const UILabelPtr &messageLabel();
  const UILabelPtr &explanationLabel();

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void loadMyViewNowThatMyBoundsAreCorrect();
  void doneTapped();
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  QString m_message;
  std::shared_ptr<NSAttributedString> m_explanation;
  UIImageViewPtr m_checkBoxImageView;
  UILabelPtr m_messageLabel, m_explanationLabel;
  bool m_contentBuilt = false; // the content is built once, when the bounds are final
};
