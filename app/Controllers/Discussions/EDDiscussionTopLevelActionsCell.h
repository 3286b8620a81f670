#pragma once
// The first row of a post's discussions: a 40-point bar with the follow button at the left
// ("Follow" or "Unfollow") and "Start a Discussion" at the right, and below it, while the post has
// no discussions, the centred "This post has no discussions.". The post's screen wires the buttons
// and gives the row 40 points, or 240 while the message shows.

#include "Shell/Tables/EDTableViewCell.h"

#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"

class EDDiscussionTopLevelActionsCell : public EDTableViewCell {
public:
  explicit EDDiscussionTopLevelActionsCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                                           const QString &reuseIdentifier = {});

  static constexpr CGFloat kActionBarHeight = 40;
  static constexpr CGFloat kHeightWithMessage = 240;

  const UIButtonPtr &startDiscussionButton();
  const UIButtonPtr &followButton();
  const UILabelPtr &noDiscussionsLabel();
  bool showNoDiscussionsMessage() const { return m_showNoDiscussionsMessage; }
  void setShowNoDiscussionsMessage(bool show);
  // YES: "Follow"; NO: "Unfollow". The button is refitted, keeping its left edge.
  void updateFollowButtonText(bool follow);

  void layoutSubviews() override;

protected:
  void initCommon() override;

private:
  UIButtonPtr m_startDiscussionButton, m_followButton;
  UILabelPtr m_noDiscussionsLabel;
  bool m_showNoDiscussionsMessage = false;
};

using EDDiscussionTopLevelActionsCellPtr = std::shared_ptr<EDDiscussionTopLevelActionsCell>;
