#include "Controllers/Teacher/EDTeacherSuccessViewController.h"

#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationItem.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kDoneTapped = QStringLiteral("doneTapped");
} // namespace

EDTeacherSuccessViewController::EDTeacherSuccessViewController(QString message,
                                                               std::shared_ptr<NSAttributedString> explanation)
    : m_message(std::move(message)), m_explanation(std::move(explanation)) {}

const UIImageViewPtr &EDTeacherSuccessViewController::checkBoxImageView() {
  if (!m_checkBoxImageView)
    m_checkBoxImageView = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("request_approve")));
  return m_checkBoxImageView;
}

const UILabelPtr &EDTeacherSuccessViewController::messageLabel() {
  if (!m_messageLabel) {
    m_messageLabel = std::make_shared<UILabel>();
    m_messageLabel->setFont(UIFont::boldSystemFontOfSize(17));
    m_messageLabel->setTextColor(UIColor::blackColor());
    m_messageLabel->setTextAlignment(NSTextAlignmentCenter);
  }
  return m_messageLabel;
}

const UILabelPtr &EDTeacherSuccessViewController::explanationLabel() {
  if (!m_explanationLabel) {
    m_explanationLabel = std::make_shared<UILabel>();
    m_explanationLabel->setNumberOfLines(0);
  }
  return m_explanationLabel;
}

void EDTeacherSuccessViewController::loadView() {
  EDBlockBasedModalViewController::loadView();
  view()->setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
  setEdgesForExtendedLayout(UIRectEdgeNone);
}

void EDTeacherSuccessViewController::viewWillAppear(bool animated) {
  EDBlockBasedModalViewController::viewWillAppear(animated);
  const auto item = navigationItem();
  item->setRightBarButtonItem(EDThemeNotebook::sharedTheme()->nextButtonItemWithTitle(
      NSLocalizedString(QStringLiteral("Done")), std::static_pointer_cast<UIActionTarget>(shared_from_this()),
      kDoneTapped));
  item->setHidesBackButton(true);
  if (!m_contentBuilt) {
    loadMyViewNowThatMyBoundsAreCorrect();
    m_contentBuilt = true;
  }
}

void EDTeacherSuccessViewController::loadMyViewNowThatMyBoundsAreCorrect() {
  const auto root = view();
  const auto check = checkBoxImageView();
  check->sizeToFit();
  CGRect frame = ED::horizontallyCenteredFrameForChildFrame(root, check->frame());
  frame.origin.y = 66;
  check->setFrame(frame);
  // Centred still when the sheet takes its final width.
  const NSUInteger centred = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin;
  check->setAutoresizingMask(centred);
  root->addSubview(check);

  const auto message = messageLabel();
  message->setText(m_message);
  message->sizeToFit();
  CGRect messageFrame = ED::horizontallyCenteredFrameForChildFrame(root, message->frame());
  messageFrame.origin.y = CGRectGetMaxY(frame) + 5;
  message->setFrame(messageFrame);
  message->setAutoresizingMask(centred);
  root->addSubview(message);

  if (!m_explanation) return;
  const auto explanation = explanationLabel();
  explanation->setAttributedText(m_explanation);
  const CGFloat room = root->bounds().size.width - 64;
  const CGFloat width = std::min(std::ceil(explanation->sizeThatFits(CGSizeMake(room, CGFLOAT_MAX)).width), room);
  const CGFloat height = std::ceil(explanation->sizeThatFits(CGSizeMake(width, CGFLOAT_MAX)).height);
  CGRect explanationFrame = ED::horizontallyCenteredFrameForChildFrame(root, CGRectMake(0, 0, width, height));
  explanationFrame.origin.y = CGRectGetMaxY(messageFrame) + 12;
  explanation->setFrame(explanationFrame);
  explanation->setAutoresizingMask(centred);
  root->addSubview(explanation);
}

void EDTeacherSuccessViewController::doneTapped() { dismissViewControllerAnimatedDismissReasonCompletion(true, 1); }

bool EDTeacherSuccessViewController::performActionWithSenderForEvent(const QString &action,
                                                                    const UIActionTargetPtr &sender,
                                                                    const std::shared_ptr<UIEvent> &event) {
  if (action == kDoneTapped) {
    doneTapped();
    return true;
  }
  return EDBlockBasedModalViewController::performActionWithSenderForEvent(action, sender, event);
}
