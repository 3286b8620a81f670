#include "EDPostCell.h"

#include "Device/QVDevice.h"

#include "UIKit/UIColor.h"

#include <cmath>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDPostCell, {"_postView", [](const EDPostCell &o) { return const_cast<EDPostCell &>(o).postView(); }});

EDPostCell::EDPostCell(UITableViewCellStyle style, const QString &reuseIdentifier)
    : EDTableViewCell(style, reuseIdentifier) {}

void EDPostCell::initCommon() {
  EDTableViewCell::initCommon();
  auto background = std::make_shared<UIView>(bounds());
  background->setBackgroundColor(UIColor::whiteColor());
  setBackgroundView(background);
}

CGFloat EDPostCell::leftMarginDetailed(bool detailed) {
  if (detailed) return 30;
  return QVDeviceIsPadIdiom() ? 30 : 41;
}

CGFloat EDPostCell::rightMarginDetailed(bool detailed) {
  if (detailed) return QVDeviceIsPadIdiom() ? 30 : 0;
  return QVDeviceIsPadIdiom() ? 12 : 11;
}

CGFloat EDPostCell::heightForPost(const EDPostDataSourcePtr &post, CGFloat width, bool detailed, bool showsTopic,
                                  std::optional<NSUInteger> discussionsCount) {
  const CGFloat margins = detailed ? (QVDeviceIsPadIdiom() ? 60 : 30) : leftMarginDetailed(false) + rightMarginDetailed(false);
  return EDPostView::heightForPost(post, width - margins, detailed, showsTopic, discussionsCount);
}

const EDPostViewPtr &EDPostCell::postView() {
  if (!m_postView) {
    finishInit();
    m_postView = EDPostView::viewWithFrame(CGRectZero, m_detailed);
    m_postView->setShowsTopic(m_showsTopic);
    contentView()->addSubview(m_postView);
  }
  return m_postView;
}

void EDPostCell::setShowsTopic(bool shows) {
  if (shows == m_showsTopic) return;
  m_showsTopic = shows;
  if (m_postView) m_postView->setShowsTopic(shows);
}

void EDPostCell::setData(const EDTableCellDataPtr &data) {
  const auto postData = std::dynamic_pointer_cast<EDPostCellData>(data);
  postView()->setPost(postData ? postData->post() : nullptr);
  setNeedsLayout();
}

void EDPostCell::setSelectedAnimated(bool selected, bool animated) {
  EDTableViewCell::setSelectedAnimated(selected, animated);
  if (const auto accessory = std::dynamic_pointer_cast<UIControl>(accessoryView())) accessory->setHighlighted(selected);
}

void EDPostCell::prepareForReuse() {
  EDTableViewCell::prepareForReuse();
  if (m_postView) m_postView->prepareForReuse();
  setHideCustomSeparator(false);
}

CGSize EDPostCell::sizeThatFits(const CGSize &size) const {
  if (m_detailed && m_postView) return m_postView->sizeThatFits(size);
  return EDTableViewCell::sizeThatFits(size);
}

void EDPostCell::layoutSubviews() {
  EDTableViewCell::layoutSubviews();
  layoutPostView();
}

void EDPostCell::layoutPostView() {
  const auto &view = postView();
  const CGRect content = contentView()->bounds();
  view->setFrame(content);
  view->setLeftMargin(leftMarginDetailed(m_detailed));
  view->setRightMargin(rightMarginDetailed(m_detailed));
  if (!m_detailed) return;
  if (const auto accessory = accessoryView()) {
    accessory->sizeToFit();
    const CGSize size = accessory->frame().size;
    accessory->setFrame(CGRectMake(content.size.width - 10 - size.width, std::round((content.size.height - size.height) / 2),
                                   size.width, size.height));
  }
  // A widget under an expanded one with a material goes without its border: the panel ends there.
  const auto &widgets = view->assignmentWidgets();
  for (std::size_t i = 1; i < widgets.size(); ++i) {
    const auto previous = widgets[i - 1];
    const auto assignment = previous->assignment();
    widgets[i]->setShouldShowTopBorder(!(previous->isExpanded() && assignment && assignment->hasMaterial()));
  }
}
