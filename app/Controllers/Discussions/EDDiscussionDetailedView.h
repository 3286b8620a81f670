#pragma once
// The head of a discussion above its replies: avatar, author line with the reply count, time,
// title, body and the breadcrumb of topic and post, in a scroll view whose height is limited so
// that the replies stay in sight (the owner reads the scroll view's height to size the header).
// Condensed, the title has at most 4 lines, body and breadcrumb are left out and a chevron invites
// a tap. Removed discussions read "Discussion topic removed"; hidden ones are drawn faded.
// EDDiscussionShadowView is the soft shadow laid under it.

#include "Controllers/Discussions/EDDiscussionViewSupport.h"

#include "Foundation/NSDate.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"

#include <optional>

class EDDiscussionDetailedView : public UIView {
public:
  static std::shared_ptr<EDDiscussionDetailedView> make(const CGRect &frame);
  explicit EDDiscussionDetailedView(const CGRect &frame = CGRectZero);

  bool condensed() const { return m_condensed; }
  void setCondensed(bool condensed);
  bool noMaxHeight() const { return m_noMaxHeight; }
  void setNoMaxHeight(bool noMaxHeight) { m_noMaxHeight = noMaxHeight; }
  // Each content setter does nothing for the value it holds (texts compared by value).
  const QString &authorName() const { return m_authorName; }
  void setAuthorName(const QString &name);
  const UIImagePtr &authorImage() const { return m_authorImage; }
  void setAuthorImage(const UIImagePtr &image);
  quint32 repliesCount() const { return m_repliesCount; }
  void setRepliesCount(quint32 count);
  const std::optional<NSDate> &createTime() const { return m_createTime; }
  void setCreateTime(const std::optional<NSDate> &time);
  const QString &title() const { return m_title; }
  void setTitle(const QString &title);
  const QString &body() const { return m_body; }
  void setBody(const QString &body);
  const QString &topicName() const { return m_topicName; }
  void setTopicName(const QString &name);
  const QString &postName() const { return m_postName; }
  void setPostName(const QString &name);
  qint32 viewMode() const { return m_viewMode; }
  void setViewMode(qint32 mode);
  // The scroll view's height limit; 0: the device's default.
  CGFloat maxHeight() const { return m_maxHeight; }
  void setMaxHeight(CGFloat height) { m_maxHeight = height; }

  void updateAuthorLabel();
  void updateBreadcrumbLabel();
  void updateChevron();

  const UIScrollViewPtr &scrollView() const { return m_scrollView; }
  const UILabelPtr &authorLabel() const { return m_authorLabel; }
  const UIImageViewPtr &authorImageView() const { return m_authorImageView; }
  const UILabelPtr &createTimeLabel() const { return m_createTimeLabel; }
  const UILabelPtr &discussionRemovedLabel() const { return m_discussionRemovedLabel; }
  const UILabelPtr &titleLabel() const { return m_titleLabel; }
  const UILabelPtr &bodyLabel() const { return m_bodyLabel; }
  const UILabelPtr &breadcrumbLabel() const { return m_breadcrumbLabel; }
  const UIViewPtr &bottomSeparator() const { return m_bottomSeparator; }
  const UIImageViewPtr &chevronImageView() const { return m_chevronImageView; }

  // 264 on the tablet; on the phone 200 in portrait and 80 in landscape.
  static CGFloat defaultMaxHeightForDevice();
  static const QVariantMap &titleAttributes();
  static const QVariantMap &bodyAttributes();
  static const QVariantMap &metadataAttributes();

  void layoutSubviews() override;

private:
  void build();
  void setLabelText(const UILabelPtr &label, const QString &text, const QVariantMap &attributes);
  void updateLook();

  bool m_condensed = false;
  bool m_noMaxHeight = false;
  QString m_authorName;
  UIImagePtr m_authorImage;
  quint32 m_repliesCount = 0;
  std::optional<NSDate> m_createTime;
  QString m_title, m_body, m_topicName, m_postName;
  qint32 m_viewMode = EDDiscussionViewModeNormal;
  CGFloat m_maxHeight = 0;

  UIScrollViewPtr m_scrollView;
  UILabelPtr m_authorLabel, m_createTimeLabel, m_discussionRemovedLabel, m_titleLabel, m_bodyLabel, m_breadcrumbLabel;
  UIImageViewPtr m_authorImageView, m_chevronImageView;
  UIViewPtr m_bottomSeparator;
};

using EDDiscussionDetailedViewPtr = std::shared_ptr<EDDiscussionDetailedView>;

// Black at 4 % fading to clear, top to bottom.
class EDDiscussionShadowView : public UIView {
public:
  static std::shared_ptr<EDDiscussionShadowView> make(const CGRect &frame);
  explicit EDDiscussionShadowView(const CGRect &frame = CGRectZero);

protected:
  CALayerPtr makeLayer() const override;
};
