#include "Controllers/Discussions/EDDiscussionTopLevelActionsCell.h"

#include "Shell/Categories/UIView+EDAdditions.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIFont.h"

#include <cmath>

namespace {

UIButtonPtr EDDiscussionTopLevelActionsCell_button(const QString &title) {
  auto button = UIButton::buttonWithType(UIButtonTypeSystem);
  button->titleLabel()->setFont(UIFont::systemFontOfSize(17));
  button->setTitleForState(title, UIControlStateNormal);
  button->sizeToFit();
  return button;
}

} // namespace

EDDiscussionTopLevelActionsCell::EDDiscussionTopLevelActionsCell(UITableViewCellStyle style,
                                                                 const QString &reuseIdentifier)
    : EDTableViewCell(style, reuseIdentifier) {}

void EDDiscussionTopLevelActionsCell::initCommon() {
  EDTableViewCell::initCommon();
  const CGFloat m = QVDeviceIsPadIdiom() ? 35 : 10;
  const CGFloat width = contentView()->bounds().size.width;
  m_followButton = EDDiscussionTopLevelActionsCell_button(NSLocalizedString(QStringLiteral("Follow")));
  CGRect follow = m_followButton->frame();
  m_followButton->setFrame(
      CGRectMake(m, std::floor((kActionBarHeight - follow.size.height) / 2), follow.size.width, follow.size.height));
  m_followButton->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin);
  contentView()->addSubview(m_followButton);

  m_startDiscussionButton =
      EDDiscussionTopLevelActionsCell_button(NSLocalizedString(QStringLiteral("Start a Discussion")));
  const CGSize start = m_startDiscussionButton->frame().size;
  m_startDiscussionButton->setFrame(CGRectMake(
      width - m - start.width, std::floor((kActionBarHeight - start.height) / 2), start.width, start.height));
  m_startDiscussionButton->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  contentView()->addSubview(m_startDiscussionButton);

  m_noDiscussionsLabel = std::make_shared<UILabel>(CGRectZero);
  m_noDiscussionsLabel->setNumberOfLines(0);
  m_noDiscussionsLabel->setFont(UIFont::systemFontOfSize(16));
  m_noDiscussionsLabel->setTextAlignment(NSTextAlignmentCenter);
  m_noDiscussionsLabel->setTextColor(UIColor::colorWithWhite(146 / 255.0, 1));
  m_noDiscussionsLabel->setText(NSLocalizedString(QStringLiteral("This post has no discussions.")));
  m_noDiscussionsLabel->setHidden(true);
  contentView()->addSubview(m_noDiscussionsLabel);
}

const UIButtonPtr &EDDiscussionTopLevelActionsCell::startDiscussionButton() {
  finishInit();
  return m_startDiscussionButton;
}

const UIButtonPtr &EDDiscussionTopLevelActionsCell::followButton() {
  finishInit();
  return m_followButton;
}

const UILabelPtr &EDDiscussionTopLevelActionsCell::noDiscussionsLabel() {
  finishInit();
  return m_noDiscussionsLabel;
}

void EDDiscussionTopLevelActionsCell::setShowNoDiscussionsMessage(bool show) {
  m_showNoDiscussionsMessage = show;
  noDiscussionsLabel()->setHidden(!show);
  setNeedsLayout();
}

void EDDiscussionTopLevelActionsCell::updateFollowButtonText(bool follow) {
  const auto &button = followButton();
  button->setTitleForState(follow ? NSLocalizedString(QStringLiteral("Follow"))
                                  : NSLocalizedString(QStringLiteral("Unfollow")),
                           UIControlStateNormal);
  const CGFloat left = button->frame().origin.x;
  button->sizeToFit();
  CGRect frame = button->frame();
  frame.origin.x = left;
  button->setFrame(frame);
  setNeedsLayout();
}

void EDDiscussionTopLevelActionsCell::layoutSubviews() {
  EDTableViewCell::layoutSubviews();
  if (!hideCustomSeparator()) {
    // Under the action bar, however tall the row.
    const UIViewPtr &separator = customSeparatorView();
    CGRect frame = separator->frame();
    frame.origin.y = kActionBarHeight - frame.size.height;
    separator->setFrame(frame);
  }
  if (m_showNoDiscussionsMessage) {
    const CGSize content = contentView()->bounds().size;
    m_noDiscussionsLabel->setFrame(EDRectPixelAligned(
        CGRectMake(0, kActionBarHeight, content.width, std::max<CGFloat>(0, content.height - kActionBarHeight))));
  }
}
