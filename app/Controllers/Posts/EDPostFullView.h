#pragma once
// One post in full at the head of its drill-down: the root topic line, the title, the publication
// date (courses in session only), the message converted from its HTML and, for students, the
// viewed toggle, which asks the delegate to mark the post read or unread. The class-level builders
// make the texts and measure the view for a width without building one.

#include "Controllers/Courses/EDMarkAsViewedButton.h"

#include "Model/EDPostDataSource.h"
#include "Shell/Tables/EDTableViewCell.h"

#include "UIKit/NSAttributedString.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIView.h"

#include <QVariantMap>

#include <memory>

class EDPostFullView;
using EDPostFullViewPtr = std::shared_ptr<EDPostFullView>;

class EDPostFullViewDelegate {
public:
  virtual ~EDPostFullViewDelegate() = default;
  virtual void postFullViewMarkAsViewed(EDPostFullView *view) = 0;
  virtual void postFullViewMarkAsUnviewed(EDPostFullView *view) = 0;
};

class EDPostFullView : public UIView {
public:
  // initWithFrame:teacherMode:. Views take subviews once shared: make them through the factory.
  static EDPostFullViewPtr viewWithFrame(const CGRect &frame = CGRectZero, bool teacherMode = false);
  EDPostFullView(const CGRect &frame, bool teacherMode);

  // Shared text attributes, built once.
  static const QVariantMap &dateStringAttributes();
  static const QVariantMap &titleStringAttributes();
  static const QVariantMap &metadataStringAttributes();
  static const QVariantMap &defaultPostRichMessageAttributes();

  // Nil where the source text is empty.
  static NSAttributedStringPtr attributedTopicWithPost(const EDPostDataSourcePtr &post);
  static NSAttributedStringPtr attributedTitleWithPost(const EDPostDataSourcePtr &post);
  // Never nil: empty without a publication time.
  static NSAttributedStringPtr attributedDateWithPost(const EDPostDataSourcePtr &post);
  // Converted once per distinct message text (the shared message cache); empty without a message.
  static NSAttributedStringPtr attributedMessageWithPost(const EDPostDataSourcePtr &post);
  static CGFloat heightForPost(const EDPostDataSourcePtr &post, CGFloat width, bool teacherMode);

  std::shared_ptr<EDPostFullViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDPostFullViewDelegate> &delegate) { m_delegate = delegate; }
  const EDPostDataSourcePtr &post() const { return m_post; }
  // Fills the texts for another post, or for the same one when its texts changed since; the
  // toggle always follows the read flag.
  void setPost(const EDPostDataSourcePtr &post);
  bool teacherMode() const { return m_teacherMode; }
  CGFloat leftMargin() const { return m_leftMargin; }
  void setLeftMargin(CGFloat margin) { m_leftMargin = margin; }
  CGFloat rightMargin() const { return m_rightMargin; }
  void setRightMargin(CGFloat margin) { m_rightMargin = margin; }

  // Made on first use; the toggle only in student mode (null in teacher mode).
  const UILabelPtr &topicLabel();
  const UILabelPtr &titleLabel();
  const UILabelPtr &dateLabel();
  const UITextViewPtr &messageView();
  EDMarkAsViewedButtonPtr markAsViewedButton();

  void markAsViewedTapped();
  void layoutSubviews() override;

private:
  static QString shownTextsKey(const EDPostDataSourcePtr &post);

  std::weak_ptr<EDPostFullViewDelegate> m_delegate;
  EDPostDataSourcePtr m_post;
  QString m_shownTextsKey;
  bool m_teacherMode = false;
  CGFloat m_leftMargin = 0;
  CGFloat m_rightMargin = 0;
  UILabelPtr m_topicLabel, m_titleLabel, m_dateLabel;
  UITextViewPtr m_messageView;
  EDMarkAsViewedButtonPtr m_markAsViewedButton;
};

// The drill-down's first row: one full post view filling the content view.
class EDPostFullCell : public EDTableViewCell {
public:
  explicit EDPostFullCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                          const QString &reuseIdentifier = {});

  bool teacherMode() const { return m_teacherMode; }
  // Before the post view is first used.
  void setTeacherMode(bool teacherMode) { m_teacherMode = teacherMode; }
  // Made on first use with the cell's mode.
  const EDPostFullViewPtr &postView();

  void layoutSubviews() override;

private:
  bool m_teacherMode = false;
  EDPostFullViewPtr m_postView;
};

using EDPostFullCellPtr = std::shared_ptr<EDPostFullCell>;
