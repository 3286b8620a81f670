#include "Controllers/Teacher/Admin/EDStudentRosterCell.h"

#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "Views/UIColor+QVAdditions.h"

namespace {

const QString kEDStudentRosterCellEnrolling = QStringLiteral("Moving to Enrolled Students");
const QString kEDStudentRosterCellBlocking = QStringLiteral("Moving to Blocked Students");
const QString kEDStudentRosterCellUnblocking = QStringLiteral("Removing from blocked list");

// Vertically centred in the view, on whole points.
CGRect EDStudentRosterCell_centred(const UIViewPtr &view, CGRect frame) {
  return CGRectIntegral(ED::verticallyCenteredFrameForChildFrame(view, frame));
}

// Where sizeToFit would put the label, without putting it there: a label sized to fit and then
// given its final size would be drawn again at every layout.
CGRect EDStudentRosterCell_fitted(const UILabelPtr &label) {
  return {label->frame().origin, label->sizeThatFits(label->bounds().size)};
}

} // namespace

// MARK: - The row

EDStudentRosterCellPtr EDStudentRosterCell::make(const QString &reuseIdentifier) {
  return std::make_shared<EDStudentRosterCell>(UITableViewCellStyleDefault, reuseIdentifier);
}

EDStudentRosterCellPtr EDStudentRosterCell::self() {
  return std::static_pointer_cast<EDStudentRosterCell>(shared_from_this());
}

void EDStudentRosterCell::setIsCourseFull(bool full) {
  m_isCourseFull = full;
  setNeedsLayout();
}

void EDStudentRosterCell::setHideDividerForLastCell(bool hide) {
  m_hideDividerForLastCell = hide;
  setNeedsLayout();
}

UILabelPtr EDStudentRosterCell::makeLabel(CGFloat size, std::uint32_t colour) {
  auto label = std::make_shared<UILabel>(CGRectZero);
  label->setFont(UIFont::systemFontOfSize(size));
  label->setTextColor(QV::colorWithHexValue(colour));
  contentView()->addSubview(label);
  return label;
}

const UILabelPtr &EDStudentRosterCell::rowNumber() {
  if (!m_rowNumber) {
    m_rowNumber = makeLabel(15, 0x676767);
    m_rowNumber->setTextAlignment(NSTextAlignmentRight);
  }
  return m_rowNumber;
}

const UIImageViewPtr &EDStudentRosterCell::avatar() {
  if (!m_avatar) {
    m_avatar = std::make_shared<UIImageView>(CGRectMake(0, 0, 28, 28));
    m_avatar->setContentMode(UIViewContentModeScaleAspectFit);
    m_avatar->setClipsToBounds(true);
    m_avatar->layer()->setBorderWidth(ED::onePixelForMainScreen());
    m_avatar->layer()->setBorderColor(QV::colorWithHexValue(0xEEEEEE)->CGColor());
    m_avatar->layer()->setCornerRadius(14);
    contentView()->addSubview(m_avatar);
  }
  return m_avatar;
}

const UILabelPtr &EDStudentRosterCell::fullName() {
  if (!m_fullName) {
    m_fullName = makeLabel(17, 0x000000);
  }
  return m_fullName;
}

const UILabelPtr &EDStudentRosterCell::requestDate() {
  if (!m_requestDate) {
    m_requestDate = makeLabel(15, 0x676767);
    m_requestDate->setTextAlignment(NSTextAlignmentLeft);
  }
  return m_requestDate;
}

const UILabelPtr &EDStudentRosterCell::enrolledDate() {
  if (!m_enrolledDate) {
    m_enrolledDate = makeLabel(15, 0x676767);
    m_enrolledDate->setTextAlignment(NSTextAlignmentLeft);
  }
  return m_enrolledDate;
}

const UIButtonPtr &EDStudentRosterCell::infoButton() {
  if (!m_infoButton) {
    m_infoButton = UIButton::buttonWithType(UIButtonTypeSystem);
    m_infoButton->setImageForState(
        UIImage::imageNamed(QStringLiteral("info_button"))->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate),
        UIControlStateNormal);
    m_infoButton->setTintColor(EDThemeNotebook::sharedTheme()->keyColor());
    m_infoButton->setFrame(CGRectMake(0, 0, 44, 44));
    m_infoButton->addTargetActionForControlEvents(self(), QStringLiteral("infoButtonTapped:"),
                                                  &EDStudentRosterCell::infoButtonTapped, UIControlEventTouchUpInside);
    contentView()->addSubview(m_infoButton);
  }
  return m_infoButton;
}

const UIButtonPtr &EDStudentRosterCell::approveButton() {
  if (!m_approveButton) {
    m_approveButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_approveButton->setImageForState(UIImage::imageNamed(QStringLiteral("request_approve")), UIControlStateNormal);
    m_approveButton->setFrame(CGRectMake(0, 0, 48, 34));
    m_approveButton->imageView()->setContentMode(UIViewContentModeScaleAspectFit);
    m_approveButton->setTitleEdgeInsets(UIEdgeInsetsMake(0, 10, 0, 0));
    m_approveButton->setImageEdgeInsets(UIEdgeInsetsMake(0, 10, 0, 0));
    m_approveButton->addTargetActionForControlEvents(self(), QStringLiteral("approveButtonTapped:"),
                                                     &EDStudentRosterCell::approveButtonTapped,
                                                     UIControlEventTouchUpInside);
    contentView()->addSubview(m_approveButton);
  }
  return m_approveButton;
}

const UIButtonPtr &EDStudentRosterCell::blockButton() {
  if (!m_blockButton) {
    m_blockButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_blockButton->setImageForState(UIImage::imageNamed(QStringLiteral("request_block")), UIControlStateNormal);
    m_blockButton->setFrame(CGRectMake(0, 0, 48, 34));
    m_blockButton->imageView()->setContentMode(UIViewContentModeScaleAspectFit);
    m_blockButton->setTitleEdgeInsets(UIEdgeInsetsMake(0, 0, 0, 10));
    m_blockButton->setImageEdgeInsets(UIEdgeInsetsMake(0, 0, 0, 10));
    m_blockButton->addTargetActionForControlEvents(self(), QStringLiteral("blockButtonTapped:"),
                                                   &EDStudentRosterCell::blockButtonTapped,
                                                   UIControlEventTouchUpInside);
    contentView()->addSubview(m_blockButton);
  }
  return m_blockButton;
}

const UIViewPtr &EDStudentRosterCell::cellDivider() {
  if (!m_cellDivider) {
    m_cellDivider = std::make_shared<UIView>(CGRectZero);
    m_cellDivider->setBackgroundColor(EDThemeNotebook::sharedTheme()->cellSeparatorColor());
    m_cellDivider->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    contentView()->addSubview(m_cellDivider);
  }
  return m_cellDivider;
}

QString EDStudentRosterCell::loadingMessageForType(unsigned int type) {
  switch (type) {
  case MovingToEnrolled:
    return NSLocalizedString(kEDStudentRosterCellEnrolling);
  case MovingToBlocked:
    return NSLocalizedString(kEDStudentRosterCellBlocking);
  case RemovingFromBlocked:
    return NSLocalizedString(kEDStudentRosterCellUnblocking);
  default:
    return {};
  }
}

EDProgressViewPtr EDStudentRosterCell::progressViewWithMessage(const QString &message) {
  cellDivider()->setHidden(true);
  if (m_progressView) m_progressView->removeFromSuperview();
  m_progressView = EDProgressView::viewWithFrameProgressText(bounds(), message);
  m_progressView->setBackgroundColor(UIColor::whiteColor());
  m_progressView->setOpaque(true);
  addSubview(m_progressView);
  return m_progressView;
}

void EDStudentRosterCell::infoButtonTapped() {
  if (const auto d = delegate()) d->didTapInfoButton(self());
}

void EDStudentRosterCell::approveButtonTapped() {
  progressViewWithMessage(loadingMessageForType(MovingToEnrolled));
  if (const auto d = delegate()) d->didTapApproveButton(self());
}

void EDStudentRosterCell::blockButtonTapped() {
  progressViewWithMessage(loadingMessageForType(MovingToBlocked));
  if (const auto d = delegate()) d->didTapBlockButton(self());
}

void EDStudentRosterCell::prepareForReuse() {
  UITableViewCell::prepareForReuse();
  if (m_progressView) {
    m_progressView->removeFromSuperview();
    m_progressView.reset();
  }
  avatar()->setImage(nullptr);
}

void EDStudentRosterCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  setSelectionStyle(UITableViewCellSelectionStyleNone);
  const auto me = std::static_pointer_cast<UIView>(shared_from_this());
  const CGRect b = bounds();
  const CGFloat w = b.size.width, right = CGRectGetMaxX(b);

  rowNumber()->setFrame(
      EDStudentRosterCell_centred(me, CGRectMake(0, 0, 44, EDStudentRosterCell_fitted(rowNumber()).size.height)));
  CGRect a = avatar()->frame();
  a.origin.x = CGRectGetMaxX(rowNumber()->frame()) + 25;
  avatar()->setFrame(EDStudentRosterCell_centred(me, a));

  CGRect block = blockButton()->frame();
  block.origin.x = right - block.size.width - 20;
  blockButton()->setFrame(EDStudentRosterCell_centred(me, block));
  CGRect approve = approveButton()->frame();
  approve.origin.x = blockButton()->frame().origin.x - approve.size.width - 12;
  approveButton()->setFrame(EDStudentRosterCell_centred(me, approve));

  CGRect request = EDStudentRosterCell_fitted(requestDate());
  request.size.width = std::min(request.size.width, kRequestDateMaxWidth);
  request.origin.x = w - 370;
  requestDate()->setFrame(EDStudentRosterCell_centred(me, request));

  if (m_type == EDStudentRosterTypeNewRequests) {
    enrolledDate()->setHidden(true);
    approveButton()->setHidden(false);
    blockButton()->setHidden(false);
    request = requestDate()->frame();
    request.origin.x = w - 320;
    requestDate()->setFrame(request);
    CGRect info = infoButton()->frame();
    info.origin.x = CGRectGetMaxX(requestDate()->frame()) + 10;
    infoButton()->setFrame(EDStudentRosterCell_centred(me, info));
    approveButton()->setEnabled(!m_isCourseFull);
    approveButton()->setAlpha(m_isCourseFull ? 0.7 : 1.0);
  } else {
    approveButton()->setHidden(true);
    blockButton()->setHidden(true);
    enrolledDate()->setHidden(false);
    CGRect info = infoButton()->frame();
    info.origin.x = right - blockButton()->frame().size.width - 20;
    infoButton()->setFrame(EDStudentRosterCell_centred(me, info));
    CGRect enrolled = EDStudentRosterCell_fitted(enrolledDate());
    enrolled.size.width = 120;
    enrolled.origin.x = infoButton()->frame().origin.x - 120 - 40;
    enrolledDate()->setFrame(EDStudentRosterCell_centred(me, enrolled));
  }

  CGRect name = EDStudentRosterCell_fitted(fullName());
  name.origin.x = CGRectGetMaxX(avatar()->frame()) + 13;
  const CGFloat nameEnd = m_type == EDStudentRosterTypeBlocked ? enrolledDate()->frame().origin.x
                                                                : requestDate()->frame().origin.x;
  name.size.width = std::max<CGFloat>(0, nameEnd - name.origin.x - 10);
  fullName()->setFrame(EDStudentRosterCell_centred(me, name));

  const CGFloat pixel = ED::onePixelForMainScreen();
  const CGFloat dividerX = m_hideDividerForLastCell ? 0 : fullName()->frame().origin.x;
  cellDivider()->setFrame(CGRectMake(dividerX, b.size.height - pixel, w, pixel));
  if (!m_hideDividerForLastCell && !m_progressView) cellDivider()->setHidden(false);

  requestDate()->setHidden(m_type == EDStudentRosterTypeBlocked);
}

// MARK: - The column header

EDStudentRosterHeaderViewPtr EDStudentRosterHeaderView::make(const CGRect &frame, unsigned int type) {
  auto header = std::make_shared<EDStudentRosterHeaderView>(frame, type);
  header->setBackgroundColor(QV::colorWithHexValue(0xF1F1F1));
  return header;
}

UILabelPtr EDStudentRosterHeaderView::makeLabel(NSTextAlignment alignment) {
  auto label = std::make_shared<UILabel>(CGRectZero);
  label->setFont(UIFont::boldSystemFontOfSize(14));
  label->setTextColor(QV::colorWithHexValue(0x808080));
  label->setNumberOfLines(1);
  label->setTextAlignment(alignment);
  addSubview(label);
  return label;
}

const UILabelPtr &EDStudentRosterHeaderView::studentTitleLabel() {
  if (!m_studentTitleLabel) m_studentTitleLabel = makeLabel(NSTextAlignmentLeft);
  return m_studentTitleLabel;
}

const UILabelPtr &EDStudentRosterHeaderView::lastVisitLabel() {
  if (!m_lastVisitLabel) m_lastVisitLabel = makeLabel(NSTextAlignmentLeft);
  return m_lastVisitLabel;
}

const UILabelPtr &EDStudentRosterHeaderView::enrolledLabel() {
  if (!m_enrolledLabel) m_enrolledLabel = makeLabel(NSTextAlignmentLeft);
  return m_enrolledLabel;
}

const UILabelPtr &EDStudentRosterHeaderView::approveLabel() {
  if (!m_approveLabel) m_approveLabel = makeLabel(NSTextAlignmentRight);
  return m_approveLabel;
}

const UIViewPtr &EDStudentRosterHeaderView::bottomBorder() {
  if (!m_bottomBorder) {
    m_bottomBorder = std::make_shared<UIView>(CGRectZero);
    m_bottomBorder->setBackgroundColor(EDThemeNotebook::sharedTheme()->cellButtonBorderColor());
    addSubview(m_bottomBorder);
  }
  return m_bottomBorder;
}

void EDStudentRosterHeaderView::setTitle(const UILabelPtr &label, const QString &title) {
  label->setText(title);
  label->sizeToFit();
}

void EDStudentRosterHeaderView::setStudentTitle(const QString &title) { setTitle(studentTitleLabel(), title); }
void EDStudentRosterHeaderView::setLastVisitTitle(const QString &title) { setTitle(lastVisitLabel(), title); }
void EDStudentRosterHeaderView::setEnrolledTitle(const QString &title) { setTitle(enrolledLabel(), title); }
void EDStudentRosterHeaderView::setApproveTitle(const QString &title) { setTitle(approveLabel(), title); }

void EDStudentRosterHeaderView::layoutSubviews() {
  UIView::layoutSubviews();
  const CGRect b = bounds();
  const CGFloat right = CGRectGetMaxX(b);
  constexpr CGFloat y = 6;
  studentTitleLabel()->setFrame(CGRectMake(110, y, 200, studentTitleLabel()->frame().size.height));
  CGFloat d;
  if (m_type == EDStudentRosterTypeNewRequests) {
    const CGSize size = approveLabel()->frame().size;
    approveLabel()->setFrame(CGRectMake(right - size.width - 50, y, size.width, size.height));
    approveLabel()->setHidden(false);
    enrolledLabel()->setHidden(true);
    d = 190;
  } else {
    enrolledLabel()->setFrame(CGRectMake(right - 140 - 90, y, 140, enrolledLabel()->frame().size.height));
    enrolledLabel()->setHidden(false);
    approveLabel()->setHidden(true);
    d = 245;
  }
  lastVisitLabel()->setFrame(CGRectMake(right - 130 - d, y, 130, lastVisitLabel()->frame().size.height));
  const CGFloat pixel = ED::onePixelForMainScreen();
  bottomBorder()->setFrame(CGRectMake(0, b.size.height - pixel, b.size.width, pixel));
  lastVisitLabel()->setHidden(m_type == EDStudentRosterTypeBlocked);
}

// MARK: - The profile

EDRosterProfileViewPtr EDRosterProfileView::make() {
  auto view = std::make_shared<EDRosterProfileView>(CGRectMake(0, 0, kWidth, 0));
  view->setBackgroundColor(UIColor::whiteColor());
  view->updateLayout();
  return view;
}

EDRosterProfileViewPtr EDRosterProfileView::self() {
  return std::static_pointer_cast<EDRosterProfileView>(shared_from_this());
}

void EDRosterProfileView::setName(const QString &name) {
  m_name = name;
  nameLabel()->setText(name);
}

void EDRosterProfileView::setEmail(const QString &email) {
  m_email = email;
  emailLabel()->setText(email);
}

void EDRosterProfileView::setProfileImage(const UIImagePtr &image) {
  m_profileImage = image;
  profileImageView()->setImage(image);
}

void EDRosterProfileView::setActionButtonTitle(const QString &title) {
  m_actionButtonTitle = title;
  actionButton()->setTitleForState(title, UIControlStateNormal);
}

const UIImageViewPtr &EDRosterProfileView::profileImageView() {
  if (!m_profileImageView) {
    m_profileImageView = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("placeholder_profile")));
    m_profileImageView->setClipsToBounds(true);
    addSubview(m_profileImageView);
  }
  return m_profileImageView;
}

const UILabelPtr &EDRosterProfileView::nameLabel() {
  if (!m_nameLabel) {
    m_nameLabel = std::make_shared<UILabel>(CGRectZero);
    addSubview(m_nameLabel);
  }
  return m_nameLabel;
}

const UILabelPtr &EDRosterProfileView::emailLabel() {
  if (!m_emailLabel) {
    m_emailLabel = std::make_shared<UILabel>(CGRectZero);
    m_emailLabel->setFont(UIFont::systemFontOfSize(14));
    m_emailLabel->setTextColor(QV::colorWithHexValue(0x676666));
    m_emailLabel->setTextAlignment(NSTextAlignmentCenter);
    addSubview(m_emailLabel);
  }
  return m_emailLabel;
}

const EDCellButtonPtr &EDRosterProfileView::emailButton() {
  if (!m_emailButton) {
    const auto key = EDThemeNotebook::sharedTheme()->keyColor();
    m_emailButton = EDCellButton::buttonWithTitle(NSLocalizedString(QStringLiteral("Send email")));
    m_emailButton->setTitleColor(key);
    m_emailButton->setTitleColorForState(key, UIControlStateNormal);
    m_emailButton->setImageForState(
        UIImage::imageNamed(QStringLiteral("glyph_mail"))->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate),
        UIControlStateNormal);
    m_emailButton->setTintColor(key);
    m_emailButton->setImageEdgeInsets(UIEdgeInsetsMake(0, 0, 0, 23));
    m_emailButton->setIsTopBorderHidden(false);
    m_emailButton->setIsBottomBorderHidden(false);
    m_emailButton->addTargetActionForControlEvents(self(), QStringLiteral("didTapEmail"), &EDRosterProfileView::didTapEmail,
                                                   UIControlEventTouchUpInside);
    addSubview(m_emailButton);
  }
  return m_emailButton;
}

const EDCellButtonPtr &EDRosterProfileView::actionButton() {
  if (!m_actionButton) {
    m_actionButton = EDCellButton::buttonWithTitle(m_actionButtonTitle);
    m_actionButton->setTitleColor(UIColor::redColor());
    m_actionButton->setTitleColorForState(UIColor::redColor(), UIControlStateNormal);
    m_actionButton->setIsTopBorderHidden(true);
    m_actionButton->setIsBottomBorderHidden(true);
    m_actionButton->addTargetActionForControlEvents(self(), QStringLiteral("didTapRemove"),
                                                    &EDRosterProfileView::didTapRemove, UIControlEventTouchUpInside);
    addSubview(m_actionButton);
  }
  return m_actionButton;
}

void EDRosterProfileView::didTapEmail() {
  if (const auto d = delegate()) d->emailTapped(m_email);
}

void EDRosterProfileView::didTapRemove() {
  if (const auto d = delegate()) d->actionButtonTapped();
}

void EDRosterProfileView::updateLayout() {
  const CGFloat w = bounds().size.width;
  profileImageView()->setFrame(CGRectMake(50, 20, 80, 80));
  profileImageView()->layer()->setCornerRadius(40);
  nameLabel()->sizeToFit();
  const CGFloat nameX = CGRectGetMaxX(profileImageView()->frame()) + 5;
  nameLabel()->setFrame(CGRectMake(nameX, 48, w - nameX - 5, nameLabel()->frame().size.height));
  emailLabel()->setFrame(CGRectMake(0, CGRectGetMaxY(profileImageView()->frame()) + 5, w, 20));
  emailButton()->setFrame(CGRectMake(0, CGRectGetMaxY(emailLabel()->frame()) + 5, w, 44));
  actionButton()->setFrame(CGRectMake(0, CGRectGetMaxY(emailButton()->frame()), w, 44));
  const CGRect own = CGRectMake(0, 0, kWidth, CGRectGetMaxY(actionButton()->frame()));
  if (!CGRectEqualToRect(frame(), own)) setFrame(own);
}

void EDRosterProfileView::layoutSubviews() {
  UIView::layoutSubviews();
  updateLayout();
}
