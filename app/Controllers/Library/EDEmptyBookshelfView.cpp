#include "Controllers/Library/EDEmptyBookshelfView.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "Library/EDUtil.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"

#include <cmath>

namespace {
bool EDEmptyBookshelfView_isLargePhone() { return QVDeviceModelIsPhone7_1() || QVDeviceModelIsPhone7_2(); }
UIColorPtr EDEmptyBookshelfView_textColor() { return UIColor::colorWithRed(0.4, 0.4, 0.4, 0.8); }
CGRect EDEmptyBookshelfView_centredX(CGRect frame, CGFloat width) {
  frame.origin.x = (width - frame.size.width) / 2;
  return frame;
}
} // namespace

EDEmptyBookshelfViewPtr EDEmptyBookshelfView::make(const CGRect &frame) {
  auto view = std::make_shared<EDEmptyBookshelfView>(frame);
  view->m_backgroundGradient = std::make_shared<CAGradientLayer>();
  view->m_backgroundGradient->setColors({UIColor::colorWithRed(249 / 255.0, 249 / 255.0, 249 / 255.0, 1)->CGColor(),
                                   UIColor::colorWithRed(219 / 255.0, 219 / 255.0, 219 / 255.0, 1)->CGColor()});
  view->m_backgroundGradient->setStartPoint({0.4, 0});
  view->m_backgroundGradient->setEndPoint({0.6, 1});
  view->updateGradientFrame();
  view->layer()->insertSublayerAtIndex(view->m_backgroundGradient, 0);
  view->layoutDevices();
  return view;
}

void EDEmptyBookshelfView::updateGradientFrame() {
  if (!m_backgroundGradient) return;
  const CGRect b = bounds();
  // Twice the size, so that it still covers the view while a rotation resizes it.
  m_backgroundGradient->setFrame({b.origin, {b.size.width * 2, b.size.height * 2}});
}

void EDEmptyBookshelfView::layoutSubviews() {
  UIView::layoutSubviews();
  updateGradientFrame();
  layoutDevices();
}

void EDEmptyBookshelfView::layoutDevices() {
  if (QVDeviceIsPadIdiom())
    layoutiPad();
  else
    layoutiPhone();
}

UIViewPtr EDEmptyBookshelfView::containerView() {
  if (!m_containerView) {
    m_containerView = std::make_shared<UIView>();
    addSubview(m_containerView);
  }
  return m_containerView;
}

UIImageViewPtr EDEmptyBookshelfView::motarHatImageView() {
  if (!m_motarHatImageView) {
    const bool large = QVDeviceIsPadIdiom() || QVDeviceModelIsPhone7_1();
    m_motarHatImageView = std::make_shared<UIImageView>(
        UIImage::imageNamed(large ? QStringLiteral("empty_library_ipad") : QStringLiteral("empty_library_iphone")));
    containerView()->addSubview(m_motarHatImageView);
  }
  return m_motarHatImageView;
}

UILabelPtr EDEmptyBookshelfView::emptyTitleLabel() {
  if (!m_emptyTitleLabel) {
    m_emptyTitleLabel = std::make_shared<UILabel>();
    m_emptyTitleLabel->setText(
        NSLocalizedString(QStringLiteral("Get free public courses and collections in the Lumora catalog.")));
    m_emptyTitleLabel->setNumberOfLines(0);
    m_emptyTitleLabel->setTextColor(EDEmptyBookshelfView_textColor());
    m_emptyTitleLabel->setFont(UIFont::systemFontOfSize(titleFontSize()));
    m_emptyTitleLabel->setTextAlignment(NSTextAlignmentCenter);
    containerView()->addSubview(m_emptyTitleLabel);
  }
  return m_emptyTitleLabel;
}

UIButtonPtr EDEmptyBookshelfView::viewCatalogButton() {
  if (!m_viewCatalogButton) {
    m_viewCatalogButton = UIButton::buttonWithType(UIButtonTypeSystem);
    m_viewCatalogButton->setTitleForState(NSLocalizedString(QStringLiteral("View Catalog")), UIControlStateNormal);
    m_viewCatalogButton->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    m_viewCatalogButton->setTitleColorForState(UIColor::whiteColor(), UIControlStateNormal);
    m_viewCatalogButton->addTargetActionForControlEvents(
        std::static_pointer_cast<EDEmptyBookshelfView>(shared_from_this()), QStringLiteral("didTapViewCatalog:"),
        &EDEmptyBookshelfView::didTapViewCatalog, UIControlEventTouchUpInside);
    m_viewCatalogButton->layer()->setCornerRadius(3);
    m_viewCatalogButton->setBackgroundColor(EDThemeNotebook::sharedTheme()->keyColor());
    m_viewCatalogButton->sizeToFit();
    CGRect frame = m_viewCatalogButton->frame();
    frame.size.width += 44;
    m_viewCatalogButton->setFrame(frame);
    containerView()->addSubview(m_viewCatalogButton);
  }
  return m_viewCatalogButton;
}

NSParagraphStylePtr EDEmptyBookshelfView::paragraphStyle() {
  auto style = std::make_shared<NSMutableParagraphStyle>();
  style->setAlignment(NSTextAlignmentCenter);
  return style;
}

QVariantMap EDEmptyBookshelfView::fontAttributes() {
  return {{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(16))},
          {NSParagraphStyleAttributeName, QVariant::fromValue(paragraphStyle())}};
}

CGFloat EDEmptyBookshelfView::titleFontSize() {
  return QVDeviceIsPadIdiom() || EDEmptyBookshelfView_isLargePhone() ? 19 : 16;
}

CGFloat EDEmptyBookshelfView::titleMaxWidth() { return EDEmptyBookshelfView_isLargePhone() ? 295 : 265; }

NSAttributedStringPtr EDEmptyBookshelfView::footerText(const QString &formatKey, const QString &prefixKey,
                                                        const QString &bodyKey) {
  const QString prefix = NSLocalizedString(prefixKey);
  const QString text = NSStringWithFormat(NSLocalizedString(formatKey), prefix, NSLocalizedString(bodyKey));
  auto attributed = std::make_shared<NSMutableAttributedString>(text, fontAttributes());
  const qsizetype at = prefix.isEmpty() ? -1 : text.indexOf(prefix);
  if (at >= 0)
    attributed->addAttribute(NSFontAttributeName, QVariant::fromValue(UIFont::boldSystemFontOfSize(16)),
                             {NSUInteger(at), NSUInteger(prefix.size())});
  return attributed;
}

UILabelPtr EDEmptyBookshelfView::makeFooter(const NSAttributedStringPtr &text) {
  auto label = std::make_shared<UILabel>();
  label->setAttributedText(text);
  label->sizeToFit();
  label->setNumberOfLines(2);
  label->setTextColor(EDEmptyBookshelfView_textColor());
  addSubview(label);
  return label;
}

UILabelPtr EDEmptyBookshelfView::studentFooterLabel() {
  if (!m_studentFooterLabel)
    m_studentFooterLabel = makeFooter(footerText(QVDeviceIsPadIdiom()
                                                     ? QStringLiteral("EmptyLibraryFullStudentMessage")
                                                     : QStringLiteral("EmptyLibraryFullStudentMessagePhonePortrait"),
                                                 QStringLiteral("EmptyLibraryStudentMessagePrefix"),
                                                 QStringLiteral("EmptyLibraryStudentMessageBody")));
  return m_studentFooterLabel;
}

UILabelPtr EDEmptyBookshelfView::teacherFooterLabel() {
  if (!m_teacherFooterLabel)
    m_teacherFooterLabel = makeFooter(footerText(QStringLiteral("EmptyLibraryFullInstructorMessage"),
                                                 QStringLiteral("EmptyLibraryInstructorMessagePrefix"),
                                                 QStringLiteral("EmptyLibraryInstructorMessageBody")));
  return m_teacherFooterLabel;
}

namespace {
// Picture, title and button one under another, the block centred vertically and 15 points up.
void EDEmptyBookshelfView_layoutBlock(EDEmptyBookshelfView &view, CGFloat titleWidth, CGFloat titleGap,
                                      CGFloat buttonGap) {
  const CGRect b = view.bounds();
  auto picture = view.motarHatImageView();
  picture->setFrame(CGRectIntegral(EDEmptyBookshelfView_centredX(picture->frame(), b.size.width)));
  auto title = view.emptyTitleLabel();
  const CGSize fit = title->sizeThatFits({titleWidth, CGFLOAT_MAX});
  title->setFrame(CGRectIntegral(EDEmptyBookshelfView_centredX(
      {{0, CGRectGetMaxY(picture->frame()) + titleGap}, {std::min(fit.width, titleWidth), fit.height}}, b.size.width)));
  auto button = view.viewCatalogButton();
  CGRect buttonFrame = button->frame();
  buttonFrame.origin.y = CGRectGetMaxY(title->frame()) + buttonGap;
  button->setFrame(CGRectIntegral(EDEmptyBookshelfView_centredX(buttonFrame, b.size.width)));
  const CGFloat height = CGRectGetMaxY(button->frame());
  view.containerView()->setFrame(CGRectIntegral({{0, (b.size.height - height) / 2 - 15}, {b.size.width, height}}));
}

// The teacher footer 40 points above the bottom (hidden without teacher features), the student
// footer 12 points above it.
void EDEmptyBookshelfView_layoutFooters(EDEmptyBookshelfView &view) {
  const CGRect b = view.bounds();
  auto teacher = view.teacherFooterLabel();
  auto student = view.studentFooterLabel();
  teacher->setHidden(!EDUtil::teacherFeaturesSupported());
  for (const auto &label : {teacher, student}) {
    CGRect frame = label->frame();
    frame.size.width = b.size.width;
    frame.size.height = std::max(frame.size.height, label->sizeThatFits({b.size.width, CGFLOAT_MAX}).height);
    label->setFrame(frame);
  }
  CGRect frame = teacher->frame();
  frame.origin.y = b.size.height - frame.size.height - 40;
  teacher->setFrame(CGRectIntegral(frame));
  CGRect studentFrame = student->frame();
  studentFrame.origin.y = CGRectGetMinY(teacher->frame()) - studentFrame.size.height - 12;
  student->setFrame(CGRectIntegral(studentFrame));
}
} // namespace

void EDEmptyBookshelfView::layoutiPhone() {
  const bool large = QVDeviceModelIsPhone7_1();
  EDEmptyBookshelfView_layoutBlock(*this, titleMaxWidth(), large ? 21 : 20, large ? 27 : 17);
  EDEmptyBookshelfView_layoutFooters(*this);
}

void EDEmptyBookshelfView::layoutiPad() {
  EDEmptyBookshelfView_layoutBlock(*this, bounds().size.width - 50, 25, 20);
  EDEmptyBookshelfView_layoutFooters(*this);
}

void EDEmptyBookshelfView::showFooterLabelsAnimatedWithDuration(double duration) {
  auto student = studentFooterLabel();
  auto teacher = teacherFooterLabel();
  UIView::animateWithDuration(duration, [student, teacher] {
    student->setAlpha(1);
    teacher->setAlpha(1);
  });
}

void EDEmptyBookshelfView::hideFooterLabelsAnimatedWithDuration(double duration) {
  auto student = studentFooterLabel();
  auto teacher = teacherFooterLabel();
  UIView::animateWithDuration(duration, [student, teacher] {
    student->setAlpha(0);
    teacher->setAlpha(0);
  });
}

void EDEmptyBookshelfView::removeFromSuperviewAnimatedWithDuration(double duration) {
  auto self = std::static_pointer_cast<EDEmptyBookshelfView>(shared_from_this());
  UIView::animateWithDuration(
      duration, [self] { self->setAlpha(0); }, [self](bool) { self->removeFromSuperview(); });
}

void EDEmptyBookshelfView::didTapViewCatalog() {
  if (auto delegate = m_delegate.lock()) delegate->viewCatalogButtonTapped(m_viewCatalogButton);
}
