#include "Controllers/Teacher/Admin/EDTeacherTableSectionHeaderView.h"

#include "Views/UIColor+QVAdditions.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"

EDTeacherTableSectionHeaderView::EDTeacherTableSectionHeaderView(const CGRect &frame) : UIView(frame) {}

UILabelPtr EDTeacherTableSectionHeaderView::makeTitle() {
  auto label = std::make_shared<UILabel>(CGRectZero);
  label->setFont(UIFont::boldSystemFontOfSize(14));
  label->setTextColor(QV::colorWithHexValue(0x808080));
  label->setNumberOfLines(1);
  label->setBackgroundColor(UIColor::clearColor());
  addSubview(label);
  return label;
}

const UILabelPtr &EDTeacherTableSectionHeaderView::sectionTitle() {
  if (!m_sectionTitle) m_sectionTitle = makeTitle();
  return m_sectionTitle;
}

const UILabelPtr &EDTeacherTableSectionHeaderView::sectionSecondTitle() {
  if (!m_sectionSecondTitle) m_sectionSecondTitle = makeTitle();
  return m_sectionSecondTitle;
}

const UIImageViewPtr &EDTeacherTableSectionHeaderView::carrot() {
  if (!m_carrot) {
    m_carrot = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("glyph_chevron-drill")));
    addSubview(m_carrot);
  }
  return m_carrot;
}

const UIViewPtr &EDTeacherTableSectionHeaderView::topBorder() {
  if (!m_topBorder) {
    m_topBorder = std::make_shared<UIView>(CGRectZero);
    m_topBorder->setBackgroundColor(EDThemeNotebook::sharedTheme()->cellButtonBorderColor());
    addSubview(m_topBorder);
  }
  return m_topBorder;
}

const UIViewPtr &EDTeacherTableSectionHeaderView::bottomBorder() {
  if (!m_bottomBorder) {
    m_bottomBorder = std::make_shared<UIView>(CGRectZero);
    m_bottomBorder->setBackgroundColor(EDThemeNotebook::sharedTheme()->cellButtonBorderColor());
    addSubview(m_bottomBorder);
  }
  return m_bottomBorder;
}

void EDTeacherTableSectionHeaderView::layoutSubviews() {
  UIView::layoutSubviews();
  const CGRect b = bounds();
  const auto me = std::static_pointer_cast<UIView>(shared_from_this());
  const auto &title = sectionTitle();
  title->sizeToFit();
  CGRect t = title->frame();
  if (m_isFooterView) {
    t = ED::horizontallyCenteredFrameForChildFrame(me, t);
    t = ED::verticallyCenteredFrameForChildFrame(me, t);
  } else {
    t.origin.x = m_sectionTitleIndent;
    t = ED::verticallyCenteredFrameForChildFrame(me, t);
  }
  title->setFrame(CGRectIntegral(t));

  const CGFloat pixel = ED::onePixelForMainScreen();
  topBorder()->setFrame(CGRectIntegral(CGRectMake(0, 0, b.size.width, pixel)));
  CGRect bottom = ED::bottomAlignedFrame(me, bottomBorder()->frame(), pixel);
  bottom.size.width = b.size.width;
  bottom.size.height = pixel;
  bottomBorder()->setFrame(CGRectIntegral(bottom));

  if (m_isFooterView) {
    const auto &chevron = carrot();
    CGRect c = chevron->frame();
    c.origin.x = CGRectGetMaxX(title->frame()) + kChevronSpace;
    chevron->setFrame(CGRectIntegral(ED::verticallyCenteredFrameForChildFrame(me, c)));
  }
  if (m_containsSecondTitle) {
    const auto &second = sectionSecondTitle();
    second->sizeToFit();
    CGRect s = second->frame();
    s.origin.x = m_secondTitleXPosition;
    second->setFrame(CGRectIntegral(ED::verticallyCenteredFrameForChildFrame(me, s)));
  }
  handleBorders();
}

void EDTeacherTableSectionHeaderView::handleBorders() {
  if (m_hideBorders) {
    topBorder()->setHidden(true);
    bottomBorder()->setHidden(true);
  }
  if (m_hideTopBorder) topBorder()->setHidden(true);
  if (m_hideBottomBorder) bottomBorder()->setHidden(true);
}
