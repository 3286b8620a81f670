#include "EDAvatarView.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "Library/EDUtil.h"
#include "Network/LMRImageUtils.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "UIKit/UIImageView.h"

#include <QTextBoundaryFinder>

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <algorithm>
#include <cfloat>
#include <cmath>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDAvatarView, {"_avatarButton", [](const EDAvatarView &v) { return v.avatarButton(); }});

namespace {

// The first character as the reader sees it (a letter with its marks, a pair of surrogates).
QString EDAvatarView_firstCharacter(const QString &text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  const qsizetype end = finder.toNextBoundary();
  return text.left(end > 0 ? end : 1);
}

} // namespace

EDAvatarViewPtr EDAvatarView::viewWithFallbackMode(NSInteger fallbackMode) {
  auto view = std::make_shared<EDAvatarView>(fallbackMode);
  // An overlay call site: the accessibility overlay labels the new view's button after it.
  NSOverlayDispatch<void()>(*view, NS_SELECTOR("initWithFallbackMode:"), [&view] {
    view->finishInit();
    view->m_avatarButton->addTargetActionForControlEvents(view, QStringLiteral("addAvatarButtonTapped:"),
                                                          &EDAvatarView::addAvatarButtonTapped,
                                                          UIControlEventTouchUpInside);
  });
  return view;
}

EDAvatarView::EDAvatarView(NSInteger fallbackMode)
    : m_fallbackMode(fallbackMode), m_nameFont(UIFont::fontWithName(QStringLiteral("HelveticaNeue-Medium"), 19)) {}

void EDAvatarView::finishInit() {
  if (!m_nameFont) m_nameFont = UIFont::systemFontOfSize(19);
  m_avatarButton = UIButton::buttonWithType(UIButtonTypeCustom);
  m_avatarButton->setClipsToBounds(true);
  m_avatarButton->imageView()->setContentMode(UIViewContentModeScaleAspectFill);
  m_avatarButton->titleLabel()->setTextAlignment(NSTextAlignmentCenter);
  m_avatarButton->titleLabel()->setNumberOfLines(0);
  m_avatarButton->setTitleEdgeInsets(UIEdgeInsetsMake(3, 2, 0, 2));
  m_avatarButton->setAdjustsImageWhenHighlighted(false);
  m_avatarButton->setAdjustsImageWhenDisabled(false);
  m_avatarButton->setShowsTouchWhenHighlighted(false);
  m_avatarButton->setTintColor(UIColor::clearColor());
  addSubview(m_avatarButton);

  m_nameLabel = std::make_shared<UILabel>();
  m_nameLabel->setTextColor(UIColor::blackColor());
  m_nameLabel->setFont(m_nameFont);
  m_nameLabel->setNumberOfLines(3);
  m_nameLabel->setLineBreakMode(NSLineBreakByTruncatingTail);
  addSubview(m_nameLabel);

  m_emailLabel = std::make_shared<UILabel>();
  m_emailLabel->setTextColor(UIColor::grayColor());
  m_emailLabel->setFont(UIFont::systemFontOfSize(14));
  m_emailLabel->setNumberOfLines(2);
  m_emailLabel->setLineBreakMode(NSLineBreakByTruncatingTail);
  addSubview(m_emailLabel);

  updateAvatar();
}

void EDAvatarView::setFirstName(const QString &name) {
  m_firstName = name;
  updateName();
}

void EDAvatarView::setLastName(const QString &name) {
  m_lastName = name;
  updateName();
}

void EDAvatarView::setNameFont(const UIFontPtr &font) {
  m_nameFont = font;
  m_nameLabel->setFont(font);
  updateName();
}

void EDAvatarView::setEmail(const QString &email) {
  m_email = email;
  m_emailLabel->setText(email);
  setNeedsLayout();
}

void EDAvatarView::setAvatarImage(const UIImagePtr &image) {
  m_avatarImage = image;
  updateAvatar();
}

void EDAvatarView::setLabelsMargin(CGFloat margin) {
  m_labelsMargin = margin;
  setNeedsLayout();
}

void EDAvatarView::setHorizontalMargins(CGFloat margins) {
  m_horizontalMargins = margins;
  setNeedsLayout();
}

void EDAvatarView::setCenterAlign(bool centre) {
  m_centerAlign = centre;
  setNeedsLayout();
}

void EDAvatarView::setHideLabels(bool hide) {
  m_hideLabels = hide;
  m_nameLabel->setHidden(hide);
  m_emailLabel->setHidden(hide);
  setNeedsLayout();
}

CGFloat EDAvatarView::avatarImageHorizontalOffset() {
  layoutIfNeeded();
  return m_avatarButton->frame().origin.x;
}

QString EDAvatarView::monogram() const {
  if (m_firstName.isEmpty() || m_lastName.isEmpty()) return QString();
  return EDAvatarView_firstCharacter(m_firstName).toUpper() + EDAvatarView_firstCharacter(m_lastName).toUpper();
}

void EDAvatarView::updateName() {
  QString name;
  if (!m_firstName.isEmpty() && !m_lastName.isEmpty())
    name = EDUtil::localizedDisplayNameWithFirstName(m_firstName, m_lastName, QString());
  else if (!m_firstName.isEmpty())
    name = m_firstName;
  else if (!m_lastName.isEmpty())
    name = m_lastName;
  m_nameLabel->setText(name);
  updateAvatar();
  setNeedsLayout();
}

void EDAvatarView::updateAvatar() {
  const UIButtonPtr &button = m_avatarButton;
  button->setImageForState(nullptr, UIControlStateNormal);
  button->setBackgroundImageForState(nullptr, UIControlStateNormal);
  button->setTitleForState(QString(), UIControlStateNormal);
  button->setBackgroundColor(UIColor::clearColor());
  button->layer()->setBorderColor(UIColor::lightGrayColor()->CGColor());
  button->layer()->setBorderWidth(0);
  if (m_avatarImage) {
    button->setImageForState(m_avatarImage, UIControlStateNormal);
    return;
  }
  const auto theme = EDThemeNotebook::sharedTheme();
  const QString letters = monogram();
  if (m_fallbackMode == kFallbackMonogram && !letters.isNull()) {
    button->setTitleForState(letters, UIControlStateNormal);
    button->setTitleColorForState(UIColor::darkGrayColor(), UIControlStateNormal);
    button->titleLabel()->setFont(UIFont::systemFontOfSize(32));
    button->setBackgroundColor(theme->topBorderColor());
    return;
  }
  button->setTitleColorForState(tintColor(), UIControlStateNormal);
  button->titleLabel()->setFont(UIFont::systemFontOfSize(17));
  button->setBackgroundColor(theme->assignmentMaterialDrilldownBackgroundColor());
  if (const UIColorPtr border = theme->topBorderColor()) button->layer()->setBorderColor(border->CGColor());
  button->layer()->setBorderWidth(1);
  button->setBackgroundImageForState(UIImage::imageNamed(QStringLiteral("placeholder_instr-image_sq.png")),
                                     UIControlStateNormal);
  if (m_fallbackMode == kFallbackAddPhoto)
    button->setTitleForState(NSLocalizedString(QStringLiteral("Add Photo")), UIControlStateNormal);
}

void EDAvatarView::setAvatarImageURL(const NSURL &url) {
  const CGFloat diameter = avatarDiameter();
  const CGSize size = int(diameter) == 0 ? CGSizeMake(200, 200) : CGSizeMake(diameter, diameter);
  const unsigned request = ++m_imageRequest;
  LMRImageUtils::imageForURLScaleToSize(
      url.absoluteString(), size,
      [weak = std::weak_ptr<EDAvatarView>(std::static_pointer_cast<EDAvatarView>(shared_from_this())),
       request](const UIImagePtr &image) {
        dispatch_async(dispatch_get_main_queue(), [weak, request, image] {
          const auto view = weak.lock();
          // A failed load keeps what shows; an older request's answer is not the current one.
          if (!view || !image || request != view->m_imageRequest) return;
          view->setAvatarImage(image);
          view->setNeedsDisplay();
        });
      });
}

void EDAvatarView::addAvatarButtonTapped() {
  if (const auto d = delegate())
    d->avatarViewDidTapAvatarPhotoFromRect(std::static_pointer_cast<EDAvatarView>(shared_from_this()),
                                           m_avatarButton->frame());
}

void EDAvatarView::layoutSubviews() {
  UIView::layoutSubviews();
  const CGRect b = bounds();
  if (CGRectIsEmpty(b)) return;
  const CGFloat diameter = b.size.height, margin = m_labelsMargin, sides = m_horizontalMargins;
  const CGFloat width = b.size.width;
  const CGFloat textWidth = width - diameter - margin - 2 * sides;
  const bool hasEmail = !m_email.isEmpty();
  const CGSize name = m_hideLabels ? CGSizeZero : m_nameLabel->sizeThatFits(CGSizeMake(textWidth, CGFLOAT_MAX));
  const CGSize email =
      !m_hideLabels && hasEmail ? m_emailLabel->sizeThatFits(CGSizeMake(textWidth, CGFLOAT_MAX)) : CGSizeZero;
  const CGFloat labelsWidth = std::max(name.width, email.width);
  const CGFloat x = m_centerAlign ? width / 2 - (labelsWidth + diameter + margin) / 2 : sides;
  const CGFloat labelsX = x + diameter + margin;
  const CGFloat blockHeight = name.height + (hasEmail ? email.height + 1 : 0);
  const CGFloat nameTop = b.size.height / 2 - blockHeight / 2;
  m_nameLabel->setFrame(CGRectMake(labelsX, nameTop, labelsWidth, name.height));
  m_emailLabel->setFrame(CGRectMake(labelsX, nameTop + name.height + 1, labelsWidth, email.height));
  m_avatarButton->setFrame(CGRectMake(x, 0, diameter, diameter));
  m_avatarButton->layer()->setCornerRadius(diameter / 2);
}
