#include "Controllers/Courses/EDInfoCourseHeaderView.h"

#include "Controllers/Courses/EDInfoDetailViewController.h"
#include "Library/EDUtil.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Device/QVDevice.h"
#include "Views/UIImage+QVAdditions.h"

#include "UIKit/NSAttributedString.h"
#include "UIKit/UIColor.h"

#include <cmath>

CGSize EDInfoCourseHeaderView::coverSize() {
  if (QVDeviceIsPadIdiom()) return {140, 140};
  return QVDeviceModelIsPhone7_1() ? CGSize{120, 120} : CGSize{83, 83};
}

CGFloat EDInfoCourseHeaderView::textGap() {
  if (QVDeviceIsPadIdiom()) return 15;
  return QVDeviceModelIsPhone7_1() ? 10 : 8;
}

EDInfoCourseHeaderView::EDInfoCourseHeaderView(const CGRect &frame) : UIView(frame) {
  const CGSize cover = coverSize();
  m_courseCoverArtView = std::make_shared<UIImageView>(CGRectMake(0, 0, cover.width, cover.height));
  m_courseCoverArtView->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin |
                                            UIViewAutoresizingFlexibleBottomMargin);
  m_courseTitleLabel = std::make_shared<UILabel>(CGRectZero);
  m_courseTitleLabel->setNumberOfLines(NSInteger(m_titleMaxLineCount));
  m_shortNameLabel = std::make_shared<UILabel>(CGRectZero);
  m_shortNameLabel->setTextColor(UIColor::colorWithWhite(0.4, 1));
  m_shortNameLabel->setLineBreakMode(NSLineBreakByTruncatingTail);
  m_institutionLabel = std::make_shared<UILabel>(CGRectZero);
  m_institutionLabel->setTextColor(UIColor::colorWithWhite(0.4, 1));
  m_bottomSeparator = std::make_shared<UIView>(CGRectMake(0, 0, frame.size.width, EDUtil::onePixel()));
  m_bottomSeparator->setBackgroundColor(EDThemeNotebook::sharedTheme()->cellSeparatorColor());
}

std::shared_ptr<EDInfoCourseHeaderView> EDInfoCourseHeaderView::make(const CGRect &frame) {
  auto header = std::make_shared<EDInfoCourseHeaderView>(frame);
  for (const UIViewPtr &view :
       {UIViewPtr(header->m_courseCoverArtView), UIViewPtr(header->m_courseTitleLabel),
        UIViewPtr(header->m_shortNameLabel), UIViewPtr(header->m_institutionLabel), header->m_bottomSeparator})
    header->addSubview(view);
  return header;
}

void EDInfoCourseHeaderView::setTitleMaxLineCount(unsigned int count) {
  if (count == m_titleMaxLineCount) return;
  m_titleMaxLineCount = count;
  m_courseTitleLabel->setNumberOfLines(NSInteger(count));
  setNeedsLayout();
}

void EDInfoCourseHeaderView::setCourseImage(const UIImagePtr &image) {
  UIImagePtr shown = image;
  // A screen of scale 1 gets the picture redrawn at the cover's size; others scale it in the view.
  if (image && !QVScreenIsRetina())
    shown = QV::imageWithSize(image, m_courseCoverArtView->bounds().size, true);
  m_courseCoverArtView->setImage(shown);
  setNeedsLayout();
}

namespace {
void EDInfoCourseHeaderView_setText(UILabel &label, const QString &text, const QVariantMap &attributes) {
  if (text.isEmpty())
    label.setText(QString());
  else
    label.setAttributedText(std::make_shared<NSAttributedString>(text, attributes));
}
} // namespace

void EDInfoCourseHeaderView::setCourseTitle(const QString &title) {
  EDInfoCourseHeaderView_setText(*m_courseTitleLabel, title, EDInfoDetailViewController::defaultInfoPageTitleAttributes());
  setNeedsLayout();
}

void EDInfoCourseHeaderView::setCourseShortName(const QString &shortName) {
  EDInfoCourseHeaderView_setText(*m_shortNameLabel, shortName,
                                 EDInfoDetailViewController::defaultInfoPageSubtitleAttributes());
  setNeedsLayout();
}

void EDInfoCourseHeaderView::setInstitutionName(const QString &name) {
  EDInfoCourseHeaderView_setText(*m_institutionLabel, name,
                                 EDInfoDetailViewController::defaultInfoPageSubtitleAttributes());
  setNeedsLayout();
}

void EDInfoCourseHeaderView::setBottomSeparatorHidden(bool hidden) { m_bottomSeparator->setHidden(hidden); }

CGFloat EDInfoCourseHeaderView::textWidthFor(CGFloat width) const {
  return width - m_contentInsets.left - m_contentInsets.right - m_courseCoverArtView->bounds().size.width - textGap();
}

CGSize EDInfoCourseHeaderView::sizeThatFits(const CGSize &size) const {
  const CGSize fitting{textWidthFor(size.width), CGFLOAT_MAX};
  const CGFloat title = m_courseTitleLabel->sizeThatFits(fitting).height;
  const CGFloat shortName = m_shortNameLabel->sizeThatFits(fitting).height;
  const CGFloat institution = m_institutionLabel->sizeThatFits(fitting).height;
  const CGFloat text = std::ceil(institution + title + 4 + shortName + 2);
  const CGFloat content = std::max(text, m_courseCoverArtView->bounds().size.height);
  return {size.width, std::ceil(content + m_contentInsets.top + m_contentInsets.bottom)};
}

void EDInfoCourseHeaderView::layoutSubviews() {
  const CGRect b = bounds();
  CGRect cover = m_courseCoverArtView->frame();
  cover.origin = {m_contentInsets.left, m_contentInsets.top};
  m_courseCoverArtView->setFrame(cover);
  const CGFloat x = CGRectGetMaxX(cover) + textGap();
  const CGFloat width = b.size.width - x - m_contentInsets.right;
  const CGFloat titleHeight = m_courseTitleLabel->sizeThatFits({width, CGFLOAT_MAX}).height;
  m_courseTitleLabel->setFrame(CGRectMake(x, CGRectGetMinY(cover), width, titleHeight));
  m_shortNameLabel->sizeToFit();
  m_shortNameLabel->setFrame(
      CGRectMake(x, CGRectGetMaxY(m_courseTitleLabel->frame()) + 4, width, m_shortNameLabel->frame().size.height));
  m_institutionLabel->sizeToFit();
  m_institutionLabel->setFrame(
      CGRectMake(x, CGRectGetMaxY(m_shortNameLabel->frame()) + 2, width, m_institutionLabel->frame().size.height));
  CGRect separator = m_bottomSeparator->frame();
  separator.origin = {m_contentInsets.left, b.size.height - EDUtil::onePixel()};
  separator.size.width = b.size.width - m_contentInsets.left;
  m_bottomSeparator->setFrame(separator);
}
