#include "Controllers/Teacher/Admin/EDInstructorsCell.h"

#include "Shell/Theme/EDThemeNotebook.h"

#include "QuartzCore/CALayer.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "Views/UIColor+QVAdditions.h"

#include <cmath>

namespace {

CGRect EDInstructorsCell_centred(CGFloat x, CGFloat width, CGFloat height, CGFloat contentHeight) {
  return CGRectIntegral(CGRectMake(x, (contentHeight - height) / 2, width, height));
}

} // namespace

void EDInstructorsCell::setState(unsigned int state) {
  m_state = state;
  setNeedsLayout();
}

void EDInstructorsCell::setIsLoggedInTeacherContributor(bool contributor) {
  m_isLoggedInTeacherContributor = contributor;
  setNeedsLayout();
}

UILabelPtr EDInstructorsCell::makeLabel() {
  auto label = std::make_shared<UILabel>(CGRectZero);
  label->setFont(UIFont::systemFontOfSize(17));
  contentView()->addSubview(label);
  return label;
}

const UIImageViewPtr &EDInstructorsCell::avatar() {
  if (!m_avatar) {
    m_avatar = std::make_shared<UIImageView>(CGRectMake(0, 0, 28, 27));
    m_avatar->layer()->setCornerRadius(14);
    m_avatar->setClipsToBounds(true);
    m_avatar->setImage(UIImage::imageNamed(QStringLiteral("instructor_placeholder_mini")));
    contentView()->addSubview(m_avatar);
  }
  return m_avatar;
}

const UILabelPtr &EDInstructorsCell::fullName() {
  if (!m_fullName) m_fullName = makeLabel();
  return m_fullName;
}

const UILabelPtr &EDInstructorsCell::role() {
  if (!m_role) m_role = makeLabel();
  return m_role;
}

const UIButtonPtr &EDInstructorsCell::infoButton() {
  if (!m_infoButton) {
    m_infoButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_infoButton->setImageForState(
        EDThemeNotebook::sharedTheme()->imageWithKeyColorWithImageName(QStringLiteral("info_button")),
        UIControlStateNormal);
    m_infoButton->setFrame(CGRectMake(0, 0, 44, 44));
    m_infoButton->addTargetActionForControlEvents(self(), QStringLiteral("infoTapped:"), &EDInstructorsCell::infoTapped,
                                                  UIControlEventTouchUpInside);
    contentView()->addSubview(m_infoButton);
  }
  return m_infoButton;
}

void EDInstructorsCell::infoTapped(const UIActionTargetPtr &) {
  if (const auto d = delegate()) d->infoButtonCell(infoButton(), self());
}

void EDInstructorsCell::prepareForReuse() {
  UITableViewCell::prepareForReuse();
  avatar()->setImage(nullptr);
  m_largeProfileImage.reset();
  m_shownIdentity.clear();
}

void EDInstructorsCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  setSelectionStyle(UITableViewCellSelectionStyleNone);
  const CGRect content = contentView()->bounds();
  const CGFloat height = content.size.height;
  avatar()->setFrame(EDInstructorsCell_centred(27, 28, 27, height));
  const CGFloat infoX = CGRectGetMaxX(content) - 44 - 25;
  infoButton()->setFrame(EDInstructorsCell_centred(infoX, 44, 44, height));

  // The regular style first, so a reused row loses an invitation's grey italics.
  for (const UILabelPtr &label : {fullName(), role()}) {
    label->setFont(UIFont::systemFontOfSize(17));
    label->setTextColor(UIColor::blackColor());
  }
  infoButton()->setHidden(m_isLoggedInTeacherContributor);
  switch (m_state) {
  case Pending:
  case Declined:
    role()->setFont(UIFont::italicSystemFontOfSize(17));
    role()->setTextColor(QV::colorWithHexValue(0x9A9A9A));
    fullName()->setFont(UIFont::italicSystemFontOfSize(14));
    fullName()->setTextColor(QV::colorWithHexValue(0x9A9A9A));
    break;
  case Owner:
    infoButton()->setHidden(true);
    role()->setFont(UIFont::boldSystemFontOfSize(17));
    break;
  default:
    break;
  }

  fullName()->sizeToFit();
  const CGFloat nameX = CGRectGetMaxX(avatar()->frame()) + 13;
  fullName()->setFrame(
      EDInstructorsCell_centred(nameX, kNameColumnX - nameX - 5, fullName()->frame().size.height, height));
  role()->sizeToFit();
  role()->setFrame(EDInstructorsCell_centred(kNameColumnX, std::max<CGFloat>(0, infoX - kNameColumnX - 5),
                                             role()->frame().size.height, height));
}
