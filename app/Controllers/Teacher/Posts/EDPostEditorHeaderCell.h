#pragma once
// The post editor's first row: the topic and title box, the message editor and the caption above
// the assignments. Title and topic go straight into the post; the message stays in the text view
// until the editor saves.

#include "Controllers/Teacher/Posts/EDPostEditorFooterCell.h"
#include "Controllers/Teacher/RichText/LMRRichTextView.h"
#include "Shell/Controllers/EDSelectionViewController.h"
#include "Shell/Controls/EDCellButton.h"
#include "Shell/Views/EDContainerView.h"
#include "Shell/Views/TextEntry/EDCellTextField.h"
#include "Teacher/LMRPost.h"
#include "Teacher/LMRTopic.h"

#include "UIKit/NSAttributedString.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITextField.h"

#include <QList>
#include <QVariantMap>

#include <memory>
#include <optional>

class EDPostEditorHeaderCell;
using EDPostEditorHeaderCellPtr = std::shared_ptr<EDPostEditorHeaderCell>;

class EDPostEditorHeaderCellDelegate : public EDPostEditorCommonDelegate {};

class EDPostEditorHeaderCell : public UITableViewCell,
                               public UITextFieldDelegate,
                               public UITextViewDelegate,
                               public EDSelectionViewControllerDelegate {
public:
  static constexpr CGFloat kHeight = 488;
  static constexpr CGFloat kTopPadding = 32;
  static constexpr CGFloat kAssignmentsTopPadding = kTopPadding - 3;
  static constexpr CGFloat kAssignmentsLabelHeight = 16;
  static constexpr CGFloat kCellHeight = 44;

  // initWithStyle:reuseIdentifier:.
  static EDPostEditorHeaderCellPtr make(UITableViewCellStyle style = UITableViewCellStyleDefault,
                                        const QString &reuseIdentifier = QStringLiteral("EDPostEditorHeaderCell"));
  using UITableViewCell::UITableViewCell;

  // How a stored HTML message is shown; built once.
  static const QVariantMap &messageAttributes();
  // The grey "Write your message here" text.
  static NSAttributedStringPtr createPlaceholderText();

  std::shared_ptr<EDPostEditorHeaderCellDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDPostEditorHeaderCellDelegate> &delegate) { m_delegate = delegate; }

  const LMRPostPtr &post() const { return m_post; }
  void setPost(const LMRPostPtr &post);

  const LMRRichTextViewPtr &messageTextView() const { return m_messageTextView; }
  const EDContainerViewPtr &basicInfoContainer() const { return m_basicInfoContainer; }
  const EDCellButtonPtr &topicButton() const { return m_topicButton; }
  const EDCellTextFieldPtr &titleTextField() const { return m_titleTextField; }
  const UILabelPtr &messageLabel() const { return m_messageLabel; }
  const UILabelPtr &assignmentsLabel() const { return m_assignmentsLabel; }
  const EDSelectionViewControllerPtr &topicSelectionViewController() const { return m_topicSelectionViewController; }
  // The current course's top-level topics by rank; read once.
  const QList<LMRTopicPtr> &topics();

  bool resignFirstResponder() override;
  void setFrame(const CGRect &frame) override;
  void updateConstraints() override;

  void topicButtonTapped(const UIActionTargetPtr &sender);
  void textFieldDidChange(const UIActionTargetPtr &sender);

  void textFieldDidBeginEditing(const UITextFieldPtr &textField) override;
  bool textFieldShouldReturn(const UITextFieldPtr &textField) override;
  void textViewDidBeginEditing(const UITextViewPtr &textView) override;
  void textViewDidEndEditing(const UITextViewPtr &textView) override;
  void selectionViewControllerDidSelectItemAtIndex(const EDSelectionViewControllerPtr &controller,
                                                   NSInteger index) override;

private:
  EDPostEditorHeaderCellPtr me() { return std::static_pointer_cast<EDPostEditorHeaderCell>(shared_from_this()); }
  EDCellButtonPtr createCellButtonWithTitle(const QString &title) const;
  void addConstraintWithFormat(const QString &format);
  void showPlaceholder();
  bool showsPlaceholder() const;

  std::weak_ptr<EDPostEditorHeaderCellDelegate> m_delegate;
  LMRPostPtr m_post;
  LMRRichTextViewPtr m_messageTextView;
  EDContainerViewPtr m_basicInfoContainer;
  EDCellButtonPtr m_topicButton;
  EDCellTextFieldPtr m_titleTextField;
  UILabelPtr m_messageLabel, m_assignmentsLabel;
  std::optional<QList<LMRTopicPtr>> m_topics;
  EDSelectionViewControllerPtr m_topicSelectionViewController;
};
