#include "Controllers/Teacher/Admin/EDCourseImageView.h"

#include "Controllers/Teacher/EDTeacherFormSheetConstants.h"

#include "Foundation/NSLocalizedString.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include <cmath>

namespace {

UIViewPtr EDCourseImageView_roundedWhite() {
  auto view = std::make_shared<UIView>(CGRectZero);
  view->setBackgroundColor(UIColor::whiteColor());
  view->setClipsToBounds(true);
  view->layer()->setCornerRadius(6);
  return view;
}

UILabelPtr EDCourseImageView_explanation(const QString &key, int lines) {
  auto label = std::make_shared<UILabel>(CGRectZero);
  label->setAttributedText(EDTeacherFormSheetConstants::explanationAttributedStringForString(NSLocalizedString(key)));
  label->setNumberOfLines(lines);
  label->setBackgroundColor(UIColor::clearColor());
  return label;
}

// The label's height for the width, as it lays itself out.
CGFloat EDCourseImageView_height(const UILabelPtr &label, CGFloat width) {
  return std::ceil(label->sizeThatFits(CGSizeMake(width, CGFLOAT_MAX)).height);
}

} // namespace

EDCourseImageViewPtr EDCourseImageView::make(const CGRect &frame) {
  auto view = std::make_shared<EDCourseImageView>(frame);
  view->topSection();
  view->coursePreviewContainer();
  view->coursePreviewImageView();
  view->coursePreviewImageTitle();
  return view;
}

const UIViewPtr &EDCourseImageView::topSection() {
  if (!m_topSection) {
    m_topSection = EDCourseImageView_roundedWhite();
    addSubview(m_topSection);
  }
  return m_topSection;
}

EDCellButtonPtr EDCourseImageView::sourceButton(const char *key, bool topHidden, bool bottomHidden) {
  auto button = EDCellButton::buttonWithTitle(NSLocalizedString(QLatin1String(key)));
  button->setIsTopBorderHidden(topHidden);
  button->setIsBottomBorderHidden(bottomHidden);
  button->setBorderInsets(UIEdgeInsetsMake(0, 12, 0, 0));
  topSection()->addSubview(button);
  return button;
}

const EDCellButtonPtr &EDCourseImageView::takePhotoButton() {
  if (!m_takePhotoButton) m_takePhotoButton = sourceButton("Take Photo", true, false);
  return m_takePhotoButton;
}

const EDCellButtonPtr &EDCourseImageView::chooseCameraRollButton() {
  if (!m_chooseCameraRollButton) m_chooseCameraRollButton = sourceButton("Choose From Photo Library", true, false);
  return m_chooseCameraRollButton;
}

const EDCellButtonPtr &EDCourseImageView::chooseMyMaterialsButton() {
  if (!m_chooseMyMaterialsButton) m_chooseMyMaterialsButton = sourceButton("Choose From My Materials", true, true);
  return m_chooseMyMaterialsButton;
}

const UILabelPtr &EDCourseImageView::coursePreviewLabel() {
  if (!m_coursePreviewLabel) {
    m_coursePreviewLabel =
        EDTeacherFormSheetConstants::inputSectionLabelWithTitle(NSLocalizedString(QStringLiteral("COURSE PREVIEW")));
    m_coursePreviewLabel->setNumberOfLines(3);
    addSubview(m_coursePreviewLabel);
  }
  return m_coursePreviewLabel;
}

const UIViewPtr &EDCourseImageView::coursePreviewContainer() {
  if (!m_coursePreviewContainer) {
    m_coursePreviewContainer = EDCourseImageView_roundedWhite();
    addSubview(m_coursePreviewContainer);
  }
  return m_coursePreviewContainer;
}

const UIImageViewPtr &EDCourseImageView::coursePreviewImageView() {
  if (!m_coursePreviewImageView) {
    m_coursePreviewImageView = std::make_shared<UIImageView>(CGRectZero);
    m_coursePreviewImageView->setContentMode(UIViewContentModeScaleAspectFill);
    m_coursePreviewImageView->setClipsToBounds(true);
    coursePreviewContainer()->addSubview(m_coursePreviewImageView);
  }
  return m_coursePreviewImageView;
}

const UILabelPtr &EDCourseImageView::coursePreviewImageTitle() {
  if (!m_coursePreviewImageTitle) {
    m_coursePreviewImageTitle = std::make_shared<UILabel>(CGRectZero);
    m_coursePreviewImageTitle->setTextAlignment(NSTextAlignmentCenter);
    m_coursePreviewImageTitle->setNumberOfLines(2);
    m_coursePreviewImageTitle->setBackgroundColor(UIColor::clearColor());
    m_coursePreviewImageTitle->setFont(UIFont::boldSystemFontOfSize(12));
    m_coursePreviewImageTitle->setLineBreakMode(NSLineBreakByTruncatingTail);
    coursePreviewImageView()->addSubview(m_coursePreviewImageTitle);
  }
  return m_coursePreviewImageTitle;
}

const UILabelPtr &EDCourseImageView::coursePreviewInstructionsLabel() {
  if (!m_coursePreviewInstructionsLabel) {
    m_coursePreviewInstructionsLabel =
        EDCourseImageView_explanation(QStringLiteral("The image must be at least 600 x 600 pixels."), 2);
    addSubview(m_coursePreviewInstructionsLabel);
  }
  return m_coursePreviewInstructionsLabel;
}

const UILabelPtr &EDCourseImageView::coursePreviewSkipMessageLabel() {
  if (!m_coursePreviewSkipMessageLabel) {
    m_coursePreviewSkipMessageLabel = EDCourseImageView_explanation(QStringLiteral("SKIP_COURSE_IMAGE_ADD"), 3);
    addSubview(m_coursePreviewSkipMessageLabel);
  }
  return m_coursePreviewSkipMessageLabel;
}

void EDCourseImageView::updatingCourseImage() {
  const auto &container = coursePreviewContainer();
  if (!m_loadingView) {
    m_loadingView = EDProgressView::viewWithFrameProgressText(container->bounds(),
                                                              NSLocalizedString(QStringLiteral("Saving...")));
    m_loadingView->setBackgroundColor(UIColor::colorWithWhite(1, 0.8));
  }
  container->addSubview(m_loadingView);
  container->bringSubviewToFront(m_loadingView);
}

void EDCourseImageView::courseImageDidUpdate() {
  if (m_loadingView) m_loadingView->removeFromSuperview();
  m_loadingView.reset();
}

void EDCourseImageView::layoutSubviews() {
  UIView::layoutSubviews();
  const CGFloat width = bounds().size.width;
  topSection()->setFrame(CGRectMake(0, 0, width, kTopSectionHeight));
  const CGFloat sectionWidth = topSection()->bounds().size.width;
  takePhotoButton()->setFrame(CGRectMake(0, 0, sectionWidth, kButtonHeight));
  chooseCameraRollButton()->setFrame(CGRectMake(0, CGRectGetMaxY(takePhotoButton()->frame()), sectionWidth, kButtonHeight));
  chooseMyMaterialsButton()->setFrame(
      CGRectMake(0, CGRectGetMaxY(chooseCameraRollButton()->frame()), sectionWidth, kButtonHeight));

  const auto &label = coursePreviewLabel();
  label->setFrame(CGRectMake(0, CGRectGetMaxY(topSection()->frame()) + 28, width, EDCourseImageView_height(label, width)));
  const auto &container = coursePreviewContainer();
  container->setFrame(CGRectMake(0, CGRectGetMaxY(label->frame()) + 10, width, kPreviewContainerHeight));
  coursePreviewImageView()->setFrame(CGRectMake(std::floor((width - kPreviewImageSize.width) / 2),
                                                std::floor((kPreviewContainerHeight - kPreviewImageSize.height) / 2),
                                                kPreviewImageSize.width, kPreviewImageSize.height));
  // 145 less the cover's binder edge (9) and its right margin (8).
  coursePreviewImageTitle()->setFrame(CGRectMake(6, 136, 128, 45));
  if (m_loadingView) m_loadingView->setFrame(container->bounds());

  const auto &instructions = coursePreviewInstructionsLabel();
  instructions->setFrame(
      CGRectMake(12, CGRectGetMaxY(container->frame()) + 10, width, EDCourseImageView_height(instructions, width)));
  const auto &skip = coursePreviewSkipMessageLabel();
  const CGSize fitted = skip->sizeThatFits(CGSizeMake(width, CGFLOAT_MAX));
  skip->setFrame(CGRectMake(10, CGRectGetMaxY(instructions->frame()) + 18, std::ceil(fitted.width), std::ceil(fitted.height)));
}
