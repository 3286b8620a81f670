#include "Controllers/Teacher/EDDashboardRows.h"

#include "Controllers/Teacher/EDDashboardGeometry.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDCoursesSearchTableViewCell,
                 {"_searchButton", [](const EDCoursesSearchTableViewCell &o) { return o.searchButton(); }});

namespace ED {
UIColorPtr dashboardColor(unsigned rgb) {
  return UIColor::colorWithRed(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1);
}

UIViewPtr dashboardLine(const UIColorPtr &color) {
  auto line = std::make_shared<UIView>(CGRectZero);
  line->setBackgroundColor(color);
  return line;
}
} // namespace ED

// MARK: - Header

std::shared_ptr<EDDashboardCourseTableHeaderView> EDDashboardCourseTableHeaderView::make(const CGRect &frame, bool) {
  auto header = std::make_shared<EDDashboardCourseTableHeaderView>(frame);
  header->setBackgroundColor(EDThemeNotebook::sharedTheme()->dashboardHeaderBackgroundColor());
  header->m_longDescriptionLabel = newLabelWithText(NSLocalizedString(QStringLiteral("Course")));
  header->m_longDescriptionLabel->setTextAlignment(NSTextAlignmentLeft);
  header->m_longDescriptionLabel->setEdgeInsets(UIEdgeInsetsMake(0, 16, 0, 0));
  header->m_studentCountLabel = newLabelWithText(NSLocalizedString(QStringLiteral("Students")));
  header->m_postCountLabel = newLabelWithText(NSLocalizedString(QStringLiteral("Posts")));
  header->m_materialCountLabel = newLabelWithText(NSLocalizedString(QStringLiteral("Materials")));
  header->m_discussionsCountLabel = newLabelWithText(NSLocalizedString(QStringLiteral("Discussions")));
  header->m_bottomBorder = ED::dashboardLine(ED::dashboardColor(0xC8C7CC));
  for (const UIViewPtr &view : std::initializer_list<UIViewPtr>{
           header->m_longDescriptionLabel, header->m_studentCountLabel, header->m_postCountLabel,
           header->m_materialCountLabel, header->m_discussionsCountLabel, header->m_bottomBorder})
    header->addSubview(view);
  return header;
}

EDLabelPtr EDDashboardCourseTableHeaderView::newLabelWithText(const QString &text) {
  auto label = std::make_shared<EDLabel>();
  label->setFont(UIFont::systemFontOfSize(12));
  label->setTextColor(ED::dashboardColor(0x676767));
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setText(text);
  return label;
}

void EDDashboardCourseTableHeaderView::setColumnWidth(CGFloat width) {
  m_columnWidth = width;
  setNeedsLayout();
}

void EDDashboardCourseTableHeaderView::layoutSubviews() {
  const CGFloat pixel = ED::onePixelForMainScreen();
  // Each column stands over a row's count button and its divider.
  CGRect rest = bounds();
  for (const EDLabelPtr &label :
       {m_materialCountLabel, m_studentCountLabel, m_discussionsCountLabel, m_postCountLabel})
    label->setFrame(ED::dashboardWholePoints(ED::dashboardCutFromRight(rest, m_columnWidth + pixel)));
  m_longDescriptionLabel->setFrame(ED::dashboardWholePoints(rest));
  m_bottomBorder->setFrame(CGRectMake(0, bounds().size.height - pixel, bounds().size.width, pixel));
}

// MARK: - Search row

std::shared_ptr<EDCoursesSearchTableViewCell> EDCoursesSearchTableViewCell::make(const QString &reuseIdentifier) {
  auto cell = std::make_shared<EDCoursesSearchTableViewCell>(UITableViewCellStyleDefault, reuseIdentifier);
  const auto theme = EDThemeNotebook::sharedTheme();
  cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
  cell->setBackgroundColor(theme->dashboardHeaderBackgroundColor());

  cell->m_searchButton = UIButton::buttonWithType(UIButtonTypeSystem);
  cell->m_searchButton->setImageForState(theme->imageWithKeyColorWithImageName(QStringLiteral("glyph_search")),
                                         UIControlStateNormal);
  cell->m_searchButton->setTintColor(theme->keyColor());
  cell->m_searchButton->setImageEdgeInsets(UIEdgeInsetsMake(2, 0, 0, 0));
  cell->m_searchButton->sizeToFit();
  CGRect frame = cell->m_searchButton->frame();
  frame.size.height += 2;
  cell->m_searchButton->setFrame(frame);
  cell->addSubview(cell->m_searchButton);

  cell->m_editButton = UIButton::buttonWithType(UIButtonTypeSystem);
  cell->m_editButton->setTitleForState(NSLocalizedString(QStringLiteral("Edit")), UIControlStateNormal);
  cell->m_editButton->titleLabel()->setFont(UIFont::systemFontOfSize(17));
  cell->m_editButton->setTitleColorForState(theme->keyColor(), UIControlStateNormal);
  cell->m_editButton->setTitleColorForState(UIColor::grayColor(), UIControlStateDisabled);
  cell->m_editButton->sizeToFit();
  cell->addSubview(cell->m_editButton);
  // An overlay call site: the initialiser's work is done above; overlays annotate after it.
  NSOverlayDispatch<void()>(*cell, NS_SELECTOR("initWithStyle:reuseIdentifier:"), [] {});
  return cell;
}

void EDCoursesSearchTableViewCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  if (!m_editButton) return;
  const auto me = std::static_pointer_cast<UIView>(shared_from_this());
  m_searchButton->sizeToFit();
  CGRect search = ED::rightAlignedChildFrame(me, m_searchButton->frame(), 16);
  m_searchButton->setFrame(ED::dashboardWholePoints(ED::verticallyCenteredFrameForChildFrame(me, search)));
  m_editButton->sizeToFit();
  CGRect edit = ED::leftAlignedChildFrame(me, m_editButton->frame(), 16);
  m_editButton->setFrame(ED::dashboardWholePoints(ED::verticallyCenteredFrameForChildFrame(me, edit)));
}

// MARK: - Create row

std::shared_ptr<EDCreateCourseButton> EDCreateCourseButton::make(const CGRect &frame) {
  auto button = std::make_shared<EDCreateCourseButton>(frame);
  const auto theme = EDThemeNotebook::sharedTheme();
  button->setTitleForState(NSLocalizedString(QStringLiteral("Create New Course...")), UIControlStateNormal);
  button->setTitleColorForState(theme->keyColor(), UIControlStateNormal);
  for (const UIControlState state : {UIControlStateHighlighted, UIControlStateSelected, UIControlStateDisabled})
    button->setTitleColorForState(UIColor::grayColor(), state);
  button->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);

  const auto image = UIImage::imageNamed(QStringLiteral("plus_large"));
  button->m_addButtonImageView =
      std::make_shared<UIImageView>(image ? image->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate) : nullptr);
  button->m_addButtonImageView->setBackgroundColor(ED::dashboardColor(0xF1F1F1));
  button->m_addButtonImageView->setContentMode(UIViewContentModeCenter);
  button->m_addButtonImageView->layer()->setBorderWidth(ED::onePixelForMainScreen());
  button->m_addButtonImageView->layer()->setBorderColor(theme->dashboardCourseSeperatorColor()->CGColor());
  button->m_footerBottomBorder = ED::dashboardLine(theme->dashboardCourseSeperatorColor());
  button->m_footerBottomBorder->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  button->m_footerTopBorder = ED::dashboardLine(theme->dashboardCourseSeperatorColor());
  button->m_footerTopBorder->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  button->addSubview(button->m_addButtonImageView);
  button->addSubview(button->m_footerBottomBorder);
  button->addSubview(button->m_footerTopBorder);
  return button;
}

void EDCreateCourseButton::layoutSubviews() {
  UIButton::layoutSubviews();
  const CGFloat w = bounds().size.width, h = bounds().size.height, p = ED::onePixelForMainScreen();
  m_footerBottomBorder->setFrame(CGRectMake(0, h - p, w, p));
  m_footerTopBorder->setFrame(CGRectMake(0, -p, w, p));
  const CGRect image = ED::dashboardWholePoints(CGRectMake(17, (h - 88) / 2, 88, 88));
  m_addButtonImageView->setFrame(image);
  const CGFloat right = CGRectGetMaxX(image);
  titleLabel()->setFrame(CGRectMake(right + 12, 0, w - right, h));
}

std::shared_ptr<EDAddCourseTableViewCell> EDAddCourseTableViewCell::make(const QString &reuseIdentifier) {
  auto cell = std::make_shared<EDAddCourseTableViewCell>(UITableViewCellStyleDefault, reuseIdentifier);
  cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
  cell->m_createButton =
      EDCreateCourseButton::make(CGRectMake(0, 0, cell->bounds().size.width, EDCreateCourseButton::kHeight));
  cell->m_createButton->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  cell->addSubview(cell->m_createButton);
  return cell;
}

UIViewPtr EDAddCourseTableViewCell::hitTestWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &event) {
  if (m_createButton && point.y > m_createButton->frame().size.height) return nullptr;
  return UITableViewCell::hitTestWithEvent(point, event);
}
