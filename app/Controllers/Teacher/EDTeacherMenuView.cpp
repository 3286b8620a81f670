#include "Controllers/Teacher/EDTeacherMenuView.h"

#include "Network/LMRQXSession.h"
#include "Text/QVLocalizedNumber.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "UIKit/UIColor.h"

std::shared_ptr<EDTeacherMenuView> EDTeacherMenuView::make(const CGRect &frame,
                                                           const std::shared_ptr<EDTeacherMenuDelegate> &delegate) {
  auto view = std::make_shared<EDTeacherMenuView>(frame);
  view->m_delegate = delegate;
  view->setBackgroundColor(UIColor::whiteColor());
  view->m_avatarView = EDAvatarView::viewWithFallbackMode(EDAvatarView::kFallbackMonogram);
  view->addSubview(view->m_avatarView);

  view->m_inboxButton = EDCellButton::buttonWithTitle(NSLocalizedString(QStringLiteral("Inbox")));
  view->m_inboxButton->setIsShowCarrot(true);
  view->m_inboxButton->setIsBottomBorderHidden(true);
  view->m_inboxButton->setRightTitleTextColor(UIColor::redColor());
  view->m_inboxButton->setTitleColor(view->tintColor());
  view->m_profileButton = EDCellButton::buttonWithTitle(NSLocalizedString(QStringLiteral("My Instructor Profile")));
  view->m_materialsButton = EDCellButton::buttonWithTitle(NSLocalizedString(QStringLiteral("My Materials Library")));
  view->m_signOutButton = EDCellButton::buttonWithTitle(NSLocalizedString(QStringLiteral("Sign Out")));
  for (const auto &row : {view->m_profileButton, view->m_materialsButton, view->m_signOutButton}) {
    row->setBorderInsets(UIEdgeInsetsMake(0, 12, 0, 0));
    row->setContentEdgeInsets(UIEdgeInsetsMake(0, 12, 0, 0));
    row->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    row->setIsLabelLeftAligned(true);
    // The whole title: the rows have no right text.
    row->setTitleLabelWidth(frame.size.width > 0 ? frame.size.width - 40 : 280);
    row->setIsBottomBorderHidden(true);
  }
  if (delegate) {
    view->m_inboxButton->addTargetActionForControlEvents(delegate, QStringLiteral("inboxTapped"),
                                                         &EDTeacherMenuDelegate::inboxTapped, UIControlEventTouchUpInside);
    view->m_profileButton->addTargetActionForControlEvents(delegate, QStringLiteral("profileTapped"),
                                                           &EDTeacherMenuDelegate::profileTapped,
                                                           UIControlEventTouchUpInside);
    view->m_materialsButton->addTargetActionForControlEvents(delegate, QStringLiteral("materialsTapped"),
                                                             &EDTeacherMenuDelegate::materialsTapped,
                                                             UIControlEventTouchUpInside);
    view->m_signOutButton->addTargetActionForControlEvents(delegate, QStringLiteral("signOutTapped"),
                                                           &EDTeacherMenuDelegate::signOutTapped,
                                                           UIControlEventTouchUpInside);
  }
  for (const auto &row : {view->m_inboxButton, view->m_profileButton, view->m_materialsButton, view->m_signOutButton})
    view->addSubview(row);
  return view;
}

QString EDTeacherMenuView::newAlertsText(NSInteger count) {
  if (count <= 0) return QStringLiteral("");
  return NSStringWithFormat(NSLocalizedString(count == 1 ? QStringLiteral("SingleNew") : QStringLiteral("MultipleNew")),
                            QVLocalizedStringFromNumber(QVariant::fromValue(qlonglong(count))));
}

void EDTeacherMenuView::layoutSubviews() {
  UIView::layoutSubviews();
  m_inboxButton->setTitleForState(NSLocalizedString(QStringLiteral("Inbox")), UIControlStateNormal);
  const auto session = LMRQXSession::sharedInstance();
  m_inboxButton->setRightTitleText(newAlertsText(session ? session->alertCount() : 0));
  const CGFloat width = bounds().size.width;
  m_avatarView->setFrame(CGRectMake(15, 34, width - 30, 80));
  CGRect row = m_inboxButton->frame();
  row.origin.y = 154;
  row.size = CGSizeMake(width, kRowHeight);
  m_inboxButton->setFrame(row);
  m_profileButton->setTitleForState(NSLocalizedString(QStringLiteral("My Instructor Profile")), UIControlStateNormal);
  CGFloat y = CGRectGetMaxY(row);
  for (const auto &button : {m_profileButton, m_materialsButton, m_signOutButton}) {
    button->setFrame(CGRectMake(0, y, width, kRowHeight));
    y += kRowHeight;
  }
}
