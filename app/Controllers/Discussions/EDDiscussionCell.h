#pragma once
// The row of one discussion in a discussions list: the author's circular avatar and name (with
// the "Instructor" mark), the latest activity time, the title, a breadcrumb of topic and post (or
// "General discussion"), the reply counts with the new part in the tint colour, an unread dot and
// a spinner while a change waits to be sent. Removed rows read "Discussion topic removed"; hidden
// rows are drawn faded. The owner fills the properties and asks the class for row heights.

#include "Controllers/Discussions/EDDiscussionViewSupport.h"
#include "Shell/Tables/EDTableViewCell.h"

#include "Foundation/NSDate.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

#include <optional>

class EDDiscussion;

class EDDiscussionCell : public EDTableViewCell {
public:
  explicit EDDiscussionCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                            const QString &reuseIdentifier = {});

  // Each setter does nothing for the value it holds (texts compared by value).
  bool authorIsInstructor() const { return m_authorIsInstructor; }
  void setAuthorIsInstructor(bool instructor);
  bool isPostLevel() const { return m_postLevel; }
  void setPostLevel(bool postLevel);
  bool isViewed() const { return m_viewed; }
  void setViewed(bool viewed);
  const UIImagePtr &authorImage() const { return m_authorImage; }
  void setAuthorImage(const UIImagePtr &image);
  const QString &authorName() const { return m_authorName; }
  void setAuthorName(const QString &name);
  const std::optional<NSDate> &time() const { return m_time; }
  void setTime(const std::optional<NSDate> &time);
  const QString &postTitle() const { return m_postTitle; }
  void setPostTitle(const QString &title);
  const QString &title() const { return m_title; }
  void setTitle(const QString &title);
  const QString &topicName() const { return m_topicName; }
  void setTopicName(const QString &name);
  quint32 totalRepliesCount() const { return m_totalRepliesCount; }
  void setTotalRepliesCount(quint32 count);
  quint32 unreadRepliesCount() const { return m_unreadRepliesCount; }
  void setUnreadRepliesCount(quint32 count);
  qint32 viewMode() const { return m_viewMode; }
  void setViewMode(qint32 mode);
  bool showSpinner() const { return m_showSpinner; }
  void setShowSpinner(bool show);

  void updateAuthorLabelText();
  void updateNavigationContextText();
  void updateRepliesCountLabel();

  // The row's subviews, made with the cell.
  const UIImageViewPtr &blueDotImageView();
  const UIImageViewPtr &authorImageView();
  const UILabelPtr &authorLabel();
  const UILabelPtr &discussionRemovedLabel();
  const UILabelPtr &titleLabel();
  const UILabelPtr &navigationContextLabel();
  const UILabelPtr &timeLabel();
  const UILabelPtr &repliesCountLabel();
  const UIViewPtr &textBlockContainer();
  const UIViewPtr &avatarContainer();
  const std::shared_ptr<UIActivityIndicatorView> &spinnerView();

  // Removed 66; tablet 84; phone 76, or 96 when the title wraps to a second line.
  static CGFloat heightWithWidth(CGFloat width, const std::shared_ptr<EDDiscussion> &discussion, qint32 viewMode);
  static CGFloat heightWithWidth(CGFloat width, const QString &title, qint32 viewMode);
  static const QVariantMap &titleAttributesForHeightCalculation();
  static const QVariantMap &titleAttributesForRender();
  static const QVariantMap &metadataAttributes();
  // The text column's left edge (70 tablet, 45 phone).
  static CGFloat leftColumnWidth();

  void layoutSubviews() override;

protected:
  void initCommon() override;

private:
  void updateLook();
  void views() { finishInit(); }

  bool m_authorIsInstructor = false;
  bool m_postLevel = false;
  bool m_viewed = false;
  bool m_showSpinner = false;
  UIImagePtr m_authorImage;
  QString m_authorName;
  std::optional<NSDate> m_time;
  QString m_postTitle;
  QString m_title;
  QString m_topicName;
  quint32 m_totalRepliesCount = 0;
  quint32 m_unreadRepliesCount = 0;
  qint32 m_viewMode = EDDiscussionViewModeNormal;

  UIImageViewPtr m_blueDotImageView, m_authorImageView;
  UILabelPtr m_authorLabel, m_discussionRemovedLabel, m_titleLabel, m_navigationContextLabel, m_timeLabel,
      m_repliesCountLabel;
  UIViewPtr m_textBlockContainer, m_avatarContainer;
  std::shared_ptr<UIActivityIndicatorView> m_spinnerView;
};

using EDDiscussionCellPtr = std::shared_ptr<EDDiscussionCell>;
