#include "EDIndexCardView.h"

#include "Controllers/Posts/EDPostCell.h"
#include "Controllers/Posts/EDPostPopupHeaderView.h"

#include "UIKit/UIColor.h"

EDIndexCardView::EDIndexCardView(const CGRect &frame) : UIView(frame) {}

const UIViewPtr &EDIndexCardView::headerView() {
  if (!m_headerView) {
    m_headerView = std::make_shared<UIView>(CGRectMake(0, 0, kWidth, kHeaderHeight));
    m_headerView->setBackgroundColor(UIColor::colorWithWhite(247 / 255.0, 0.96));
    m_headerView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    addSubview(m_headerView);
  }
  return m_headerView;
}

const EDPostDrilldownViewPtr &EDIndexCardView::messageScrollView() {
  if (!m_messageScrollView) {
    m_messageScrollView = EDPostDrilldownView::viewWithFrame(CGRectMake(0, kHeaderHeight, kWidth, kHeight - kHeaderHeight));
    m_messageScrollView->setBackgroundColor(backgroundColor());
    m_messageScrollView->setIsInIndexCard(true);
    m_messageScrollView->setLeftMargin(30);
    m_messageScrollView->setRightMargin(30);
    addSubview(m_messageScrollView);
  }
  return m_messageScrollView;
}

void EDIndexCardView::setDataFromPost(const std::shared_ptr<EDPost> &post) {
  setBackgroundColor(UIColor::whiteColor());
  setClipsToBounds(true);
  if (m_headerCourseButton) m_headerCourseButton->removeFromSuperview();
  m_headerCourseButton = EDPostPopupHeaderView::makeCourseButton(post);
  m_headerCourseButton->addTargetActionForControlEvents(std::static_pointer_cast<EDIndexCardView>(shared_from_this()),
                                                        QStringLiteral("didSelectHeader:"),
                                                        &EDIndexCardView::didSelectHeader, UIControlEventTouchUpInside);
  headerView()->addSubview(m_headerCourseButton);
  messageScrollView()->setData(EDPostCellData::cellDataWithPost(post));
  setNeedsLayout();
}

void EDIndexCardView::didSelectHeader() {
  if (const auto target = delegate()) target->indexCardDidSelectHeader(this);
}

void EDIndexCardView::layoutSubviews() {
  UIView::layoutSubviews();
  EDPostPopupHeaderView::layoutCourseButton(m_headerCourseButton, headerView()->bounds());
}
