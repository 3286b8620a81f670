#pragma once
// One post as a block of lines: topic (detailed form), title, date line with its draft and
// announcement marks, and a plain excerpt of the message; then either a bottom row of course name,
// author picture and counters (standard form, the notepad) or the post's assignment widgets, a
// drill-in chevron and a discussion summary strip (detailed form, the course lists). The form is
// fixed at creation. Row heights come from the class-level measures, which build no view.

#include "Controllers/Posts/EDAssignmentWidget.h"
#include "Controllers/Posts/EDPostRowCounts.h"

#include "Model/EDPostDataSource.h"
#include "Shell/Views/EDHighlightLabel.h"

#include "Foundation/NSDate.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <memory>
#include <optional>
#include <vector>

class EDPostView;
using EDPostViewPtr = std::shared_ptr<EDPostView>;

class EDPostView : public UIView {
public:
  // initWithFrame:detailed:. Views take subviews once shared: make them through the factory.
  static EDPostViewPtr viewWithFrame(const CGRect &frame, bool detailed);
  EDPostView(const CGRect &frame, bool detailed);

  // Font and colour, and an exact line height (optionally truncating lines at the tail): the
  // shape of every attribute set of the post views.
  static QVariantMap textAttributes(const UIFontPtr &font, const UIColorPtr &colour,
                                    std::optional<CGFloat> exactLineHeight = {}, bool truncateTail = false);
  // Text attributes, built once and shared.
  static const QVariantMap &titleStringLayoutAttributes();
  static const QVariantMap &detailedTitleStringLayoutAttributes();
  static const QVariantMap &dateStringAttributes();
  static const QVariantMap &metadataStringAttributes();
  static const QVariantMap &draftSavedStringLayoutAttributes();
  static const QVariantMap &detailedMessageStringLayoutAttributes();
  static const QVariantMap &messageStringLayoutAttributes();

  // Texts of a post; nil where the source text is empty.
  static NSAttributedStringPtr attributedTopicWithPost(const EDPostDataSourcePtr &post);
  static NSAttributedStringPtr attributedTitleWithPost(const EDPostDataSourcePtr &post, bool detailed);
  static NSAttributedStringPtr attributedMessageWithPost(const EDPostDataSourcePtr &post);
  static NSAttributedStringPtr attributedDateWithPost(const EDPostDataSourcePtr &post);
  static NSAttributedStringPtr combinedAttributedDateMessageWithPost(const EDPostDataSourcePtr &post);
  static NSAttributedStringPtr discussionSummaryAttributedString(NSUInteger count, NSUInteger updatedCount,
                                                                 const std::optional<NSDate> &latestUpdateTime);
  // An unpublished teacher post with a saved modification date.
  static bool displayDraftView(const EDPostDataSourcePtr &post);
  // Without the assignment widgets: the lists add theirs. A list that counted its posts'
  // discussions at once passes the post's count; without it the post counts its own.
  static CGFloat heightForPost(const EDPostDataSourcePtr &post, CGFloat width, bool detailed, bool showsTopic,
                               std::optional<NSUInteger> discussionsCount = std::nullopt);
  static CGFloat heightForDetailedPost(const EDPostDataSourcePtr &post, CGFloat width, bool showsTopic,
                                       std::optional<NSUInteger> discussionsCount = std::nullopt);
  static CGFloat heightForNonDetailedPost(const EDPostDataSourcePtr &post, CGFloat width);

  bool showsTopic() const { return m_showsTopic; }
  void setShowsTopic(bool shows);
  bool isDetailed() const { return m_detailed; }
  const EDPostDataSourcePtr &post() const { return m_post; }
  // A list that counted its posts' discussions and assignments at once passes the post's counts:
  // the detailed form then asks the post for neither where its count is 0.
  void setPost(const EDPostDataSourcePtr &post, const std::optional<EDPostRowCount> &counts = std::nullopt);
  const std::vector<EDAssignmentWidgetPtr> &assignmentWidgets() const { return m_assignmentWidgets; }
  CGFloat leftMargin() const { return m_leftMargin; }
  void setLeftMargin(CGFloat margin) { m_leftMargin = margin; }
  CGFloat rightMargin() const { return m_rightMargin; }
  void setRightMargin(CGFloat margin) { m_rightMargin = margin; }
  CGSize contentSize() const { return m_contentSize; }

  QString assignmentTextForPost(const EDPostDataSourcePtr &post) const;
  QString discussionCountTextForPost(const EDPostDataSourcePtr &post) const;
  bool shouldBeBold(const NSDate &date) const;

  // Made on first use.
  const UIImageViewPtr &assignmentImage();
  const UILabelPtr &assignmentLabel();
  const UIImageViewPtr &authorImage();
  const UIImageViewPtr &chevron();
  const UILabelPtr &courseNameLabel();
  const EDHighlightLabelPtr &messageLabel();
  const EDHighlightLabelPtr &titleLabel();
  const EDHighlightLabelPtr &dateTimeLabel();
  const UILabelPtr &topicLabel();
  const UIImageViewPtr &unreadImage();
  // Made with the view in its form (null in the other).
  const UIViewPtr &discussionSummaryView() const { return m_discussionSummaryView; }
  const UIImageViewPtr &discussionIconImageView() const { return m_discussionIconImageView; }
  const UILabelPtr &discussionSummaryLabel() const { return m_discussionSummaryLabel; }
  const UIViewPtr &discussionSummaryTopSeparator() const { return m_discussionSummaryTopSeparator; }
  const UIImageViewPtr &discussionCountIconImageView() const { return m_discussionCountIconImageView; }
  const UILabelPtr &discussionCountLabel();

  void prepareForReuse();
  // Selection is the cell's to draw.
  void setSelected(bool) {}
  CGSize sizeThatFits(const CGSize &size) const override;
  void layoutSubviews() override;

private:
  void finishInit();
  CGRect layoutCommon();
  void layoutNormalView();
  void layoutDetailedView();
  static UIImageViewPtr templateImageView(const QString &name);
  const UILabelPtr &counterLabel(UILabelPtr &label);

  bool m_showsTopic = false;
  bool m_detailed = false;
  EDPostDataSourcePtr m_post;
  std::vector<EDAssignmentWidgetPtr> m_assignmentWidgets;
  CGFloat m_leftMargin = 0;
  CGFloat m_rightMargin = 0;
  CGSize m_contentSize = CGSizeZero;
  UIColorPtr m_wasBackgroundColor;
  UIImageViewPtr m_assignmentImage, m_authorImage, m_chevron, m_unreadImage;
  UILabelPtr m_assignmentLabel, m_courseNameLabel, m_topicLabel, m_discussionCountLabel;
  EDHighlightLabelPtr m_messageLabel, m_titleLabel, m_dateTimeLabel;
  UIViewPtr m_discussionSummaryView, m_discussionSummaryTopSeparator;
  UIImageViewPtr m_discussionIconImageView, m_discussionCountIconImageView;
  UILabelPtr m_discussionSummaryLabel;
};
