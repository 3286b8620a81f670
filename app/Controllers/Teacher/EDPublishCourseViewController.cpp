#include "Controllers/Teacher/EDPublishCourseViewController.h"

#include "Controllers/Teacher/EDTeacherSuccessViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/LMRCourseService.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

#include <algorithm>

namespace {
const QString kCancel = QStringLiteral("cancelTapped");
const QString kSubmit = QStringLiteral("submitTapped");

QString EDPublish_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)).toHtmlEscaped(); }
} // namespace

std::shared_ptr<EDPublishCourseViewController> EDPublishCourseViewController::make(const std::shared_ptr<LMRLiteCourse> &course) {
  auto sheet = std::make_shared<EDPublishCourseViewController>(course);
  sheet->m_webView = std::make_shared<UIWebView>(CGRectZero);
  sheet->m_webView->setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
  sheet->m_webView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  sheet->m_webView->scrollView()->setScrollEnabled(false);
  sheet->m_webView->setDelegate(std::static_pointer_cast<UIWebViewDelegate>(sheet));
  return sheet;
}

QString EDPublishCourseViewController::htmlText() {
  const QString style = QStringLiteral("<style>li{font-family:helvetica; font-size:16; color:#606060; padding:0 0 10 0; "
                                       "line-height:18pt;} html{background:#EEEEEE;}</style>");
  const QString roster = NSStringWithFormat(NSLocalizedString(QStringLiteral("The course’s student roster will be %@.")),
                                            NSLocalizedString(QStringLiteral("deleted")))
                             .toHtmlEscaped();
  return QStringLiteral("<html><header>%1</header><body><ul><li>%2<li>%3<li>%4<li>%5</ul></body></html>")
      .arg(style, EDPublish_text("Your institution’s Ordavine will receive and process your request."),
           EDPublish_text("Once approved, your course will be made available in the public catalog in the Lumora app."),
           roster, EDPublish_text("This action cannot be undone."));
}

void EDPublishCourseViewController::preloadWebViewWithCompletion(std::function<void()> completion) {
  m_initCompletionHandler = std::move(completion);
  m_webView->loadHTMLStringBaseURL(htmlText(), NSURL());
}

void EDPublishCourseViewController::pageLoaded() {
  if (auto handler = std::exchange(m_initCompletionHandler, nullptr)) handler();
}

void EDPublishCourseViewController::webViewDidFinishLoad(const UIWebViewPtr &) { pageLoaded(); }

// A page that cannot load still lets the sheet be shown (and cancelled).
void EDPublishCourseViewController::didFailLoadWithError(const UIWebViewPtr &, const NSErrorPtr &) { pageLoaded(); }

void EDPublishCourseViewController::viewDidLoad() {
  EDBlockBasedModalViewController::viewDidLoad();
  const auto theme = EDThemeNotebook::sharedTheme();
  const auto me = std::static_pointer_cast<UIActionTarget>(shared_from_this());
  navigationItem()->setTitle(NSLocalizedString(QStringLiteral("Add to Public Catalog")));
  view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view()->setBackgroundColor(theme->teacherFormBackgroundColor());
  setEdgesForExtendedLayout(UIRectEdgeNone);
  const CGSize size = view()->bounds().size;
  m_webView->setFrame(CGRectMake(32, 32, size.width - 64, size.height - 64));
  view()->addSubview(m_webView);
  m_cancelItem = theme->toolbarButtonItemWithTitle(NSLocalizedString(QStringLiteral("Cancel")), me, kCancel);
  m_submitItem = theme->nextButtonItemWithTitle(NSLocalizedString(QStringLiteral("Submit")), me, kSubmit);
  navigationItem()->setLeftBarButtonItem(m_cancelItem);
  navigationItem()->setRightBarButtonItem(m_submitItem);
}

bool EDPublishCourseViewController::performActionWithSenderForEvent(const QString &action,
                                                                   const UIActionTargetPtr &sender,
                                                                   const std::shared_ptr<UIEvent> &event) {
  if (action == kCancel)
    cancelTapped();
  else if (action == kSubmit)
    submitTapped();
  else
    return EDBlockBasedModalViewController::performActionWithSenderForEvent(action, sender, event);
  return true;
}

void EDPublishCourseViewController::cancelTapped() { dismissViewControllerAnimatedDismissReasonCompletion(true, 0); }

void EDPublishCourseViewController::startRequestingAnimation() {
  const auto navigation = navigationController();
  const CGFloat height = navigation ? navigation->navigationBar()->bounds().size.height : 44;
  m_requestingView = EDProgressView::viewWithFrameProgressText(CGRectMake(0, 0, 200, height),
                                                               NSLocalizedString(QStringLiteral("Requesting...")));
  navigationItem()->setTitleView(m_requestingView);
  m_submitItem->setEnabled(false);
  m_cancelItem->setEnabled(false);
}

void EDPublishCourseViewController::stopRequestingAnimation() {
  if (m_requestingView) m_requestingView->removeFromSuperview();
  m_requestingView.reset();
  navigationItem()->setTitleView(nullptr);
  navigationItem()->setTitle(NSLocalizedString(QStringLiteral("Add to Public Catalog")));
}

void EDPublishCourseViewController::submitTapped() {
  startRequestingAnimation();
  const std::weak_ptr<EDPublishCourseViewController> weak =
      std::static_pointer_cast<EDPublishCourseViewController>(shared_from_this());
  LMRCourseService().publishCourse(m_course, [weak](bool, NSInteger outcome) {
    dispatch_async(dispatch_get_main_queue(), [weak, outcome] {
      const auto me = weak.lock();
      if (!me) return;
      me->stopRequestingAnimation();
      switch (outcome) {
      case LMRCourseService::PublishSucceeded: {
        auto success = std::make_shared<EDTeacherSuccessViewController>(
            NSLocalizedString(QStringLiteral("Your request has been sent.")), nullptr);
        success->setModalDismissHandler(me->modalDismissHandler());
        if (const auto navigation = me->navigationController()) navigation->pushViewControllerAnimated(success, true);
        break;
      }
      case LMRCourseService::PublishNoStoreAccount:
        me->presentError(NSLocalizedString(QStringLiteral(
            "To submit this course to the Lumora catalog, you must have an Zelvar ID set up for use in the Corvane Store.")));
        break;
      case LMRCourseService::PublishTeacherUnaffiliated:
        me->presentError(NSLocalizedString(
            QStringLiteral("To submit this course to the Lumora catalog, you must be affiliated with an institution.")));
        break;
      default: me->presentError(NSLocalizedString(QStringLiteral("Unable to submit request, please try again later.")));
      }
    });
  });
}

const UILabelPtr &EDPublishCourseViewController::sendErrorLabel() {
  if (!m_sendErrorLabel) {
    m_sendErrorLabel = std::make_shared<UILabel>(CGRectMake(32, 32, view()->bounds().size.width - 64, 1));
    m_sendErrorLabel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_sendErrorLabel->setTextColor(UIColor::redColor());
    m_sendErrorLabel->setFont(UIFont::systemFontOfSize(17));
    m_sendErrorLabel->setNumberOfLines(4);
    m_sendErrorLabel->setTextAlignment(NSTextAlignmentCenter);
  }
  return m_sendErrorLabel;
}

void EDPublishCourseViewController::presentError(const QString &text) {
  const auto label = sendErrorLabel();
  label->setText(text);
  const CGFloat room = view()->bounds().size.width - 64;
  const CGSize fits = label->sizeThatFits(CGSizeMake(room, CGFLOAT_MAX));
  CGRect frame = label->frame();
  frame.size.width = std::max(fits.width, room);
  frame.size.height = label->sizeThatFits(CGSizeMake(frame.size.width, CGFLOAT_MAX)).height;
  label->setFrame(frame);
  if (!label->superview()) {
    view()->addSubview(label);
    // The page moves below the error.
    CGRect page = m_webView->frame();
    const CGFloat bottom = CGRectGetMaxY(frame);
    page.origin.y += bottom;
    page.size.height -= bottom;
    m_webView->setFrame(page);
  }
  // Only Cancel: the request is not sent twice from one sheet.
  m_cancelItem->setEnabled(true);
  m_submitItem->setEnabled(false);
}
