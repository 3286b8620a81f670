#pragma once
// The content of the discussion screen: the header at the top with its shadow under it, the
// replies table below, and the reply bar at the foot. The header takes its scroll view's height;
// hidden, the replies take the whole space above the bar.

#include "Controllers/Discussions/EDComposeMessageView.h"
#include "Controllers/Discussions/EDDiscussionDetailedView.h"

#include "UIKit/UITableView.h"

class EDDiscussionDrilldownView : public UIView {
public:
  static std::shared_ptr<EDDiscussionDrilldownView> make(const CGRect &frame);
  explicit EDDiscussionDrilldownView(const CGRect &frame = CGRectZero);

  // The base height of the reply bar.
  static constexpr CGFloat kReplyBarHeight = 48;
  // The header's limit while the keyboard is up on a tablet in landscape.
  static constexpr CGFloat kConstrainedHeaderHeight = 130;

  const UITableViewPtr &repliesTableView() const { return m_repliesTableView; }
  // A new table goes behind every other subview; the old one leaves.
  void setRepliesTableView(const UITableViewPtr &table);
  const EDComposeMessageViewPtr &composeReplyView() const { return m_composeReplyView; }
  const EDDiscussionDetailedViewPtr &discussionDetailView() const { return m_discussionDetailView; }
  const std::shared_ptr<EDDiscussionShadowView> &shadowView() const { return m_shadowView; }
  // YES: the header at most 130 points high; NO: its own default.
  bool constrainedHeight() const;
  void setConstrainedHeight(bool constrained);

  void layoutSubviews() override;

private:
  void build();

  UITableViewPtr m_repliesTableView;
  EDComposeMessageViewPtr m_composeReplyView;
  EDDiscussionDetailedViewPtr m_discussionDetailView;
  std::shared_ptr<EDDiscussionShadowView> m_shadowView;
};

using EDDiscussionDrilldownViewPtr = std::shared_ptr<EDDiscussionDrilldownView>;
