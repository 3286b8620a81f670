#include "Controllers/Teacher/Materials/EDMaterialLicenseCell.h"

#include "Shell/Categories/UIColor+LMR.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "UIKit/UIFont.h"

#include <cmath>

namespace {

constexpr CGFloat kTextX = 40;
constexpr CGFloat kInfoSide = 44;

CGRect rounded(CGRect r) {
  r.origin.x = std::round(r.origin.x);
  r.origin.y = std::round(r.origin.y);
  r.size.width = std::round(r.size.width);
  r.size.height = std::round(r.size.height);
  return r;
}

} // namespace

EDMaterialLicenseCell::EDMaterialLicenseCell(UITableViewCellStyle style, QString reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
  setSelectionStyle(UITableViewCellSelectionStyleNone);
}

const UILabelPtr &EDMaterialLicenseCell::licenseTitle() const {
  if (!m_licenseTitle) {
    m_licenseTitle = std::make_shared<UILabel>();
    m_licenseTitle->setNumberOfLines(1);
    m_licenseTitle->setTextColor(UIColor::blackColor());
    m_licenseTitle->setFont(UIFont::systemFontOfSize(16));
    m_licenseTitle->setBackgroundColor(UIColor::clearColor());
    m_licenseTitle->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    contentView()->addSubview(m_licenseTitle);
  }
  return m_licenseTitle;
}

const UILabelPtr &EDMaterialLicenseCell::licenseSymbol() const {
  if (!m_licenseSymbol) {
    m_licenseSymbol = std::make_shared<UILabel>();
    m_licenseSymbol->setTextColor(LMR::colorWithHexValue(0x999999));
    m_licenseSymbol->setFont(UIFont::systemFontOfSize(15));
    m_licenseSymbol->setBackgroundColor(UIColor::clearColor());
    contentView()->addSubview(m_licenseSymbol);
  }
  return m_licenseSymbol;
}

const UIImageViewPtr &EDMaterialLicenseCell::selectionImage() const {
  if (!m_selectionImage) {
    m_selectionImage = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("blue_checkmark")));
    contentView()->addSubview(m_selectionImage);
  }
  return m_selectionImage;
}

const UIButtonPtr &EDMaterialLicenseCell::infoButton() const {
  if (!m_infoButton) {
    m_infoButton = UIButton::buttonWithType(UIButtonTypeSystem);
    m_infoButton->setFrame(CGRectMake(0, 0, kInfoSide, kInfoSide));
    m_infoButton->setImageForState(
        EDThemeNotebook::sharedTheme()->imageWithKeyColorWithImageName(QStringLiteral("info_button")),
        UIControlStateNormal);
    m_infoButton->addTargetActionForControlEvents(self(), QStringLiteral("infoTapped:"),
                                                  &EDMaterialLicenseCell::infoTapped,
                                                  UIControlEventTouchUpInside);
    contentView()->addSubview(m_infoButton);
  }
  return m_infoButton;
}

void EDMaterialLicenseCell::infoTapped() {
  if (const auto d = delegate()) d->didTapLicenseInfoButton(self());
}

void EDMaterialLicenseCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const UIViewPtr me = self();
  const CGFloat width = bounds().size.width;
  const CGRect info = rounded(ED::verticallyCenteredFrameForChildFrame(
      me, CGRectMake(width - kInfoSide - 7, 0, kInfoSide, kInfoSide)));
  infoButton()->setFrame(info);

  const UILabelPtr &title = licenseTitle();
  title->sizeToFit();
  CGRect titleFrame = title->frame();
  titleFrame.origin.x = kTextX;
  titleFrame.size.width = info.origin.x - kTextX;
  titleFrame.origin.y = hasSymbol() ? 10 : ED::verticallyCenteredFrameForChildFrame(me, titleFrame).origin.y;
  title->setFrame(titleFrame);

  const UILabelPtr &symbol = licenseSymbol();
  symbol->sizeToFit();
  CGRect symbolFrame = symbol->frame();
  symbolFrame.origin = {kTextX, CGRectGetMaxY(titleFrame)};
  symbolFrame.size.width = info.origin.x - kTextX;
  symbol->setFrame(rounded(symbolFrame));

  const UIImageViewPtr &check = selectionImage();
  CGRect checkFrame = check->frame();
  checkFrame.origin.x = 10;
  checkFrame.size = check->image() ? check->image()->size() : CGSizeZero;
  check->setFrame(ED::verticallyCenteredFrameForChildFrame(me, checkFrame));
  check->setHidden(!m_isSelected);
}
