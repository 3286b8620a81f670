#pragma once
// The row of one reply: a lightly tinted box (orange for instructors) right of the author's
// avatar, holding the author line with the reply's time and the body with its web links tappable
// (opened under the system's URL policy). A removed reply collapses to "Reply removed" between two
// hairlines; a hidden one is drawn faded. An unread dot and a spinner as on the discussion row.

#include "Controllers/Discussions/EDDiscussionViewSupport.h"

#include "Foundation/NSDate.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITextView.h"

#include <optional>

class EDDiscussionReplyDataSource;

class EDDiscussionReplyCell : public UITableViewCell, public UITextViewDelegate {
public:
  explicit EDDiscussionReplyCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                                 QString reuseIdentifier = {});
  ~EDDiscussionReplyCell() override;

  // Each setter does nothing for the value it holds (texts compared by value); the time's text is
  // made again, as it turns with the day.
  bool authorIsInstructor() const { return m_authorIsInstructor; }
  void setAuthorIsInstructor(bool instructor);
  bool isExpanded() const { return m_expanded; }
  void setExpanded(bool expanded);
  bool isViewed() const { return m_viewed; }
  void setViewed(bool viewed);
  const UIImagePtr &authorImage() const { return m_authorImage; }
  void setAuthorImage(const UIImagePtr &image);
  const QString &authorName() const { return m_authorName; }
  void setAuthorName(const QString &name);
  const std::optional<NSDate> &createTime() const { return m_createTime; }
  void setCreateTime(const std::optional<NSDate> &time);
  const QString &body() const { return m_body; }
  void setBody(const QString &body);
  qint32 viewMode() const { return m_viewMode; }
  void setViewMode(qint32 mode);
  void setShowSpinner(bool show);

  void moreButtonTapped();
  void updateAuthorLabelText();
  void updateCreateTimeLabelText();
  void updateBodyTextViewText();

  // The row's subviews, made with the cell.
  const UIImageViewPtr &blueDotImageView();
  const UIImageViewPtr &authorImageView();
  const UIViewPtr &lockupBackgroundView();
  const UIViewPtr &avatarContainer();
  const UILabelPtr &authorLabel();
  const UITextViewPtr &bodyTextView();
  const UILabelPtr &createTimeLabel();
  const UIButtonPtr &moreButton();
  const UIViewPtr &leftReplyRemovedGuideLine();
  const UIViewPtr &rightReplyRemovedGuideLine();
  const UILabelPtr &replyRemovedLabel();
  const std::shared_ptr<UIActivityIndicatorView> &spinnerView();

  // Removed 20; otherwise the body's height plus 41.
  static CGFloat heightWithReply(const std::shared_ptr<EDDiscussionReplyDataSource> &reply, CGFloat width,
                                 bool expanded, qint32 viewMode);
  static CGFloat heightWithBody(const QString &body, CGFloat width, qint32 viewMode);
  // The body measured within the table width less the columns and margins, rounded down.
  static CGFloat heightForBodyText(const QString &body, CGFloat width, bool expanded);
  static const QVariantMap &bodyAttributes();
  static const QVariantMap &metadataAttributes();

  void layoutSubviews() override;
  // Links open under the system's URL policy; the text view opens nothing itself.
  bool shouldInteractWithURLInRange(const UITextViewPtr &textView, const NSURL &url, NSRange range) override;

private:
  void makeViews();
  // Gives the text view the body it is still to show.
  void showBodyText();
  void applyBoxColor();
  void updateLook();

  bool m_authorIsInstructor = false;
  bool m_expanded = true;
  bool m_viewed = false;
  UIImagePtr m_authorImage;
  QString m_authorName;
  std::optional<NSDate> m_createTime;
  QString m_body;
  qint32 m_viewMode = EDDiscussionViewModeNormal;
  bool m_bodyTextPending = false;
  QString m_createTimeText;

  // A label's fitted size, measured again only once it shows another text: the author and time
  // labels are set by the cell alone, and fitted at every layout.
  struct KeptFit {
    NSAttributedStringPtr text;
    CGSize size{};
    bool measured = false;
    CGSize sizeOf(const UILabel &label);
  };
  KeptFit m_authorFit, m_createTimeFit;

  UIImageViewPtr m_blueDotImageView, m_authorImageView;
  UIViewPtr m_lockupBackgroundView, m_avatarContainer;
  UILabelPtr m_authorLabel, m_createTimeLabel, m_replyRemovedLabel;
  UITextViewPtr m_bodyTextView;
  UIButtonPtr m_moreButton;
  UIViewPtr m_leftReplyRemovedGuideLine, m_rightReplyRemovedGuideLine;
  std::shared_ptr<UIActivityIndicatorView> m_spinnerView;
};

using EDDiscussionReplyCellPtr = std::shared_ptr<EDDiscussionReplyCell>;
