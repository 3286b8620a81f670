#include "Controllers/Teacher/Admin/EDAdminNavigationCell.h"

#include "Shell/Categories/UIView+EDAdditions.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "Views/UIColor+QVAdditions.h"

namespace {

CGRect EDAdminNavigationCell_centred(const UIViewPtr &view, CGRect frame) {
  return CGRectIntegral(ED::verticallyCenteredFrameForChildFrame(view, frame));
}

UIImagePtr EDAdminNavigationCell_redGlyph(const QString &name) {
  const auto image = UIImage::imageNamed(name);
  return image ? image->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate) : nullptr;
}

} // namespace

UILabelPtr EDAdminNavigationCell::makeLabel(std::uint32_t colour) {
  auto label = std::make_shared<UILabel>(CGRectZero);
  label->setFont(UIFont::systemFontOfSize(17));
  label->setTextColor(QV::colorWithHexValue(colour));
  contentView()->addSubview(label);
  return label;
}

const UILabelPtr &EDAdminNavigationCell::cellTitle() {
  if (!m_cellTitle) m_cellTitle = makeLabel(0x000000);
  return m_cellTitle;
}

const UILabelPtr &EDAdminNavigationCell::countLabel() {
  if (!m_countLabel) {
    m_countLabel = makeLabel(kCountColour);
    onOffLabel()->setHidden(true);
  }
  return m_countLabel;
}

const UILabelPtr &EDAdminNavigationCell::onOffLabel() {
  if (!m_onOffLabel) {
    m_onOffLabel = makeLabel(kOnColour);
    m_onOffLabel->setHidden(true);
  }
  return m_onOffLabel;
}

const UIImageViewPtr &EDAdminNavigationCell::alertImageView() {
  if (!m_alertImageView) {
    m_alertImageView = std::make_shared<UIImageView>(EDAdminNavigationCell_redGlyph(QStringLiteral("tmp_course_full")));
    m_alertImageView->setTintColor(UIColor::redColor());
    m_alertImageView->setHidden(true);
    contentView()->addSubview(m_alertImageView);
  }
  return m_alertImageView;
}

void EDAdminNavigationCell::setShowCounts(bool show) {
  m_showCounts = show;
  setNeedsLayout();
}

void EDAdminNavigationCell::setShowOnOffLabel(bool show) {
  m_showOnOffLabel = show;
  setNeedsLayout();
}

void EDAdminNavigationCell::setIsCourseFull(bool full) {
  m_isCourseFull = full;
  setNeedsLayout();
}

void EDAdminNavigationCell::setTitleIndent(CGFloat indent) {
  m_titleIndent = indent;
  setNeedsLayout();
}

void EDAdminNavigationCell::prepareForReuse() {
  UITableViewCell::prepareForReuse();
  onOffLabel()->setText({});
  countLabel()->setText({});
  alertImageView()->setImage(nullptr);
}

void EDAdminNavigationCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const auto me = std::static_pointer_cast<UIView>(shared_from_this());
  const auto &count = countLabel();
  const auto &state = onOffLabel();
  const auto &alert = alertImageView();
  for (const auto &label : {count, state}) {
    label->sizeToFit();
    label->setFrame(CGRectIntegral(
        ED::verticallyCenteredFrameForChildFrame(me, ED::rightAlignedChildFrame(me, label->frame(), kRightMargin))));
  }
  CGRect a = alert->frame();
  a.origin.x = state->frame().origin.x - kAlertSpace - a.size.width;
  alert->setFrame(EDAdminNavigationCell_centred(me, a));

  CGFloat titleEnd = 0;
  if (m_showOnOffLabel) {
    state->setHidden(false);
    count->setHidden(true);
    if (m_isCourseFull) {
      alert->setImage(EDAdminNavigationCell_redGlyph(QStringLiteral("glyph_warning")));
      alert->sizeToFit();
      a = alert->frame();
      a.origin.x = state->frame().origin.x - kAlertSpace - a.size.width;
      alert->setFrame(EDAdminNavigationCell_centred(me, a));
      alert->setHidden(false);
      state->setTextColor(UIColor::redColor());
      titleEnd = alert->frame().origin.x;
    } else {
      state->setTextColor(QV::colorWithHexValue(kOnColour));
      alert->setHidden(true);
      titleEnd = state->frame().origin.x;
    }
  } else {
    state->setHidden(true);
    alert->setHidden(true);
    count->setHidden(!m_showCounts);
    titleEnd = m_showCounts ? count->frame().origin.x : bounds().size.width - kRightMargin;
  }
  const auto &title = cellTitle();
  title->sizeToFit();
  CGRect t = title->frame();
  t.origin.x = m_titleIndent;
  t.size.width = std::max<CGFloat>(0, std::min(t.size.width, titleEnd - m_titleIndent));
  title->setFrame(EDAdminNavigationCell_centred(me, t));
}
