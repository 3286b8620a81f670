#include "Controllers/Teacher/Admin/EDGenerateNewCodeViewController.h"

#include "Network/LMRQXSession.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRNewEnrollmentCode.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "Views/UIColor+QVAdditions.h"

namespace {
const QString kEDGenerateNewCodeWarning =
    QStringLiteral("Generating a new enrollment code will invalidate the current code: ");
} // namespace

std::shared_ptr<EDGenerateNewCodeViewController> EDGenerateNewCodeViewController::self() {
  return std::static_pointer_cast<EDGenerateNewCodeViewController>(shared_from_this());
}

void EDGenerateNewCodeViewController::setCode(const QString &code) {
  m_code = code;
  codeInstructions()->setText(NSLocalizedString(kEDGenerateNewCodeWarning) + QStringLiteral(" ") + code);
}

const UILabelPtr &EDGenerateNewCodeViewController::codeInstructions() {
  if (!m_codeInstructions) {
    m_codeInstructions = std::make_shared<UILabel>(CGRectZero);
    m_codeInstructions->setText(NSLocalizedString(kEDGenerateNewCodeWarning));
    m_codeInstructions->setNumberOfLines(3);
    m_codeInstructions->setFont(UIFont::systemFontOfSize(12));
    m_codeInstructions->setTextColor(QV::colorWithHexValue(0x535353));
    m_codeInstructions->setTextAlignment(NSTextAlignmentCenter);
    view()->addSubview(m_codeInstructions);
  }
  return m_codeInstructions;
}

const EDCellButtonPtr &EDGenerateNewCodeViewController::newCodeButton() {
  if (!m_newCodeButton) {
    m_newCodeButton = EDCellButton::buttonWithTitle(NSLocalizedString(QStringLiteral("Get New Code")));
    m_newCodeButton->setTitleColor(UIColor::redColor());
    m_newCodeButton->setTitleColorForState(UIColor::redColor(), UIControlStateNormal);
    m_newCodeButton->setIsTopBorderHidden(false);
    m_newCodeButton->setIsBottomBorderHidden(false);
    m_newCodeButton->addTargetActionForControlEvents(self(), QStringLiteral("didTapGetNewCode"),
                                                     &EDGenerateNewCodeViewController::didTapGetNewCode,
                                                     UIControlEventTouchUpInside);
    view()->addSubview(m_newCodeButton);
  }
  return m_newCodeButton;
}

const EDCellButtonPtr &EDGenerateNewCodeViewController::cancelButton() {
  if (!m_cancelButton) {
    m_cancelButton = EDCellButton::buttonWithTitle(NSLocalizedString(QStringLiteral("Cancel")));
    m_cancelButton->setTitleColor(EDThemeNotebook::sharedTheme()->keyColor());
    m_cancelButton->setTitleColorForState(EDThemeNotebook::sharedTheme()->keyColor(), UIControlStateNormal);
    m_cancelButton->setIsTopBorderHidden(true);
    m_cancelButton->setIsBottomBorderHidden(true);
    m_cancelButton->addTargetActionForControlEvents(self(), QStringLiteral("didTapCancel"),
                                                    &EDGenerateNewCodeViewController::didTapCancel,
                                                    UIControlEventTouchUpInside);
    view()->addSubview(m_cancelButton);
  }
  return m_cancelButton;
}

const EDLoadingViewPtr &EDGenerateNewCodeViewController::loadingView() {
  if (!m_loadingView) {
    m_loadingView = EDLoadingView::viewWithFrame(view()->bounds());
    m_loadingView->setBackgroundColor(UIColor::colorWithWhite(1, 0.7));
    m_loadingView->layer()->setOpacity(0);
    view()->addSubview(m_loadingView);
  }
  return m_loadingView;
}

void EDGenerateNewCodeViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  m_service = std::make_unique<LMRCourseService>();
  view()->setBackgroundColor(UIColor::whiteColor());
  codeInstructions();
  newCodeButton();
  cancelButton();
  // Over everything else.
  loadingView();
}

CGSize EDGenerateNewCodeViewController::sizeForCodeInstructions() {
  return codeInstructions()->sizeThatFits(CGSizeMake(view()->bounds().size.width - 30, CGFLOAT_MAX));
}

void EDGenerateNewCodeViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  const CGFloat width = view()->bounds().size.width;
  const CGSize fits = sizeForCodeInstructions();
  codeInstructions()->setFrame(CGRectMake(20, 15, fits.width, fits.height));
  const CGFloat newCodeTop = CGRectGetMaxY(codeInstructions()->frame()) + 15;
  newCodeButton()->setFrame(CGRectMake(newCodeButton()->frame().origin.x, newCodeTop, width, kButtonHeight));
  cancelButton()->setFrame(CGRectMake(0, CGRectGetMaxY(newCodeButton()->frame()), width, kButtonHeight));
  CGRect cover = loadingView()->frame();
  cover.size = view()->bounds().size;
  loadingView()->setFrame(cover);
}

void EDGenerateNewCodeViewController::showLoadingView() {
  const auto cover = loadingView();
  UIView::animateWithDuration(kShowLoadingDuration, [cover] { cover->layer()->setOpacity(1); });
}

void EDGenerateNewCodeViewController::hideLoadingView() {
  const std::weak_ptr<EDGenerateNewCodeViewController> weak = self();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, std::int64_t(kHideLoadingDelay * 1e9)), dispatch_get_main_queue(),
                 [weak] {
                   if (const auto me = weak.lock()) me->loadingView()->layer()->setOpacity(0);
                 });
}

void EDGenerateNewCodeViewController::didTapGetNewCode() {
  // One request at a time: a second tap under the cover asks nothing more.
  if (m_requesting || !m_service) return;
  m_requesting = true;
  showLoadingView();
  const std::weak_ptr<EDGenerateNewCodeViewController> weak = self();
  m_service->generateNewEnrollmentCode([weak](const LMRNewEnrollmentCodePtr &answer, const NSErrorPtr &error) {
    dispatch_async(dispatch_get_main_queue(), [weak, answer, error] {
      if (const auto me = weak.lock()) me->didGetAnswer(answer, error);
    });
  });
}

void EDGenerateNewCodeViewController::didGetAnswer(const LMRNewEnrollmentCodePtr &answer, const NSErrorPtr &error) {
  m_requesting = false;
  hideLoadingView();
  if (error || !answer) return;
  if (const auto course = LMRQXSession::currentCourse()) {
    course->setEnrollmentCode(answer->enrollmentCode());
    course->setAddToShelfUrl(answer->addToShelfUrl());
  }
  setCode(answer->enrollmentCode());
  view()->setNeedsLayout();
  if (const auto d = delegate()) d->didGenerateNewCode(answer->enrollmentCode());
}

void EDGenerateNewCodeViewController::didTapCancel() {
  if (const auto d = delegate()) d->didTapCancel();
}
