#include "Controllers/Teacher/Import/EDRSSSubscribeViewController.h"

#include "Controllers/Teacher/Import/EDTeacherAddMaterialDelegate.h"
#include "Shell/Categories/UIColor+LMR.h"
#include "Shell/UIAlertView+BlockBased.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRMaterialService.h"

#include "Text/QVLocalizedNumber.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "Foundation/dispatch.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kEDRSSSubscribeAction = QStringLiteral("didTapAddSubscribe:");

QString EDRSSSubscribe_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

// The localised format with its one "%@" filled by `value` as text.
QString EDRSSSubscribe_filled(const char *key, const QString &value) {
  return NSStringWithFormat(EDRSSSubscribe_text(key), value);
}

UILabelPtr EDRSSSubscribe_label(const UIFontPtr &font, NSUInteger colour) {
  auto label = std::make_shared<UILabel>();
  label->setFont(font);
  if (colour) label->setTextColor(LMR::colorWithHexValue(colour));
  return label;
}
} // namespace

std::shared_ptr<EDRSSSubscribeViewController> EDRSSSubscribeViewController::me() {
  return std::static_pointer_cast<EDRSSSubscribeViewController>(shared_from_this());
}

const UILabelPtr &EDRSSSubscribeViewController::descriptionTitle() {
  if (!m_descriptionTitle) m_descriptionTitle = EDRSSSubscribe_label(UIFont::boldSystemFontOfSize(15), 0);
  return m_descriptionTitle;
}
const UILabelPtr &EDRSSSubscribeViewController::descriptionLabel() {
  if (!m_descriptionLabel) {
    m_descriptionLabel = EDRSSSubscribe_label(UIFont::systemFontOfSize(14), 0x4D4C4C);
    m_descriptionLabel->setNumberOfLines(0);
  }
  return m_descriptionLabel;
}
const UILabelPtr &EDRSSSubscribeViewController::infoTitle() {
  if (!m_infoTitle) {
    m_infoTitle = EDRSSSubscribe_label(UIFont::systemFontOfSize(14), 0x676666);
    m_infoTitle->setText(EDRSSSubscribe_text("FEED INFO"));
  }
  return m_infoTitle;
}
const UIViewPtr &EDRSSSubscribeViewController::metadataWrapper() {
  if (!m_metadataWrapper) {
    m_metadataWrapper = std::make_shared<UIView>();
    m_metadataWrapper->setBackgroundColor(UIColor::whiteColor());
    m_metadataWrapper->layer()->setCornerRadius(5);
  }
  return m_metadataWrapper;
}
const UIImageViewPtr &EDRSSSubscribeViewController::rssIcon() {
  if (!m_rssIcon) m_rssIcon = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("feed_icon_large")));
  return m_rssIcon;
}
const UILabelPtr &EDRSSSubscribeViewController::feedTitle() {
  if (!m_feedTitle) {
    m_feedTitle = EDRSSSubscribe_label(UIFont::boldSystemFontOfSize(16), 0);
    m_feedTitle->setNumberOfLines(2);
  }
  return m_feedTitle;
}
const UILabelPtr &EDRSSSubscribeViewController::feedCountLabel() {
  if (!m_feedCountLabel) m_feedCountLabel = EDRSSSubscribe_label(UIFont::systemFontOfSize(14), 0x676666);
  return m_feedCountLabel;
}
const UILabelPtr &EDRSSSubscribeViewController::feedURL() {
  if (!m_feedURL) m_feedURL = EDRSSSubscribe_label(UIFont::systemFontOfSize(14), 0x676666);
  return m_feedURL;
}
const UIBarButtonItemPtr &EDRSSSubscribeViewController::subscribeButton() {
  if (!m_subscribeButton)
    m_subscribeButton = std::make_shared<UIBarButtonItem>(EDRSSSubscribe_text("Subscribe"), UIBarButtonItemStylePlain,
                                                          std::static_pointer_cast<UIActionTarget>(me()),
                                                          kEDRSSSubscribeAction);
  return m_subscribeButton;
}

void EDRSSSubscribeViewController::loadView() {
  UIViewController::loadView();
  view()->setBackgroundColor(LMR::colorWithHexValue(0xEEEEEE));
  navigationItem()->setTitle(EDRSSSubscribe_text("Add Materials and Subscribe"));
  navigationItem()->setRightBarButtonItem(subscribeButton());

  const QVariant subelements = m_previewUrl ? m_previewUrl->numberOfSubelements() : QVariant();
  const qlonglong n = subelements.toLongLong();
  const QString count = QVLocalizedStringFromNumber(QVariant(n));
  if (n >= 2) {
    descriptionTitle()->setText(EDRSSSubscribe_filled("%@ supported materials found", count));
    descriptionLabel()->setText(EDRSSSubscribe_filled("FeedWillAddNMaterials", count));
  } else if (n == 1) {
    descriptionTitle()->setText(EDRSSSubscribe_filled("%@ supported material found", count));
    descriptionLabel()->setText(EDRSSSubscribe_filled("FeedWillAddOneMaterial", count));
  } else {
    descriptionTitle()->setText(EDRSSSubscribe_text("No supported materials found"));
    descriptionLabel()->setText(EDRSSSubscribe_text("FeedWillAddNoMaterials"));
  }
  feedTitle()->setText(m_previewUrl ? m_previewUrl->title() : QString());
  feedCountLabel()->setText(count + u' ' + EDRSSSubscribe_text("materials available"));
  feedURL()->setText(m_previewUrl ? m_previewUrl->finalUrl() : QString());

  view()->addSubview(descriptionTitle());
  view()->addSubview(descriptionLabel());
  view()->addSubview(infoTitle());
  view()->addSubview(metadataWrapper());
  metadataWrapper()->addSubview(rssIcon());
  metadataWrapper()->addSubview(feedTitle());
  metadataWrapper()->addSubview(feedCountLabel());
  metadataWrapper()->addSubview(feedURL());
  layoutContent();
}

void EDRSSSubscribeViewController::layoutContent() {
  descriptionTitle()->sizeToFit();
  descriptionTitle()->setFrame(CGRectMake(40, 25, descriptionTitle()->frame().size.width,
                                          descriptionTitle()->frame().size.height));
  const QVariantMap attributes{{NSFontAttributeName, QVariant::fromValue(descriptionLabel()->font())}};
  const CGRect text = boundingRectWithSize(NSAttributedString(descriptionLabel()->text(), attributes),
                                           CGSizeMake(480, CGFLOAT_MAX), NSStringDrawingUsesLineFragmentOrigin);
  descriptionLabel()->setFrame(CGRectMake(40, CGRectGetMaxY(descriptionTitle()->frame()) + 2, std::ceil(text.size.width),
                                          std::ceil(text.size.height)));
  infoTitle()->sizeToFit();
  infoTitle()->setFrame(CGRectMake(30, CGRectGetMaxY(descriptionLabel()->frame()) + 20, infoTitle()->frame().size.width,
                                   infoTitle()->frame().size.height));

  const CGFloat boxWidth = 480;
  const CGSize icon = rssIcon()->image() ? rssIcon()->image()->size() : CGSizeZero;
  rssIcon()->setFrame(CGRectMake(14, 17, icon.width, icon.height));
  const CGFloat x = CGRectGetMaxX(rssIcon()->frame()) + 15;
  const CGSize title = feedTitle()->sizeThatFits(CGSizeMake(boxWidth - x - 5, CGFLOAT_MAX));
  feedTitle()->setFrame(CGRectMake(x, 17, std::min(title.width, boxWidth - x - 5), title.height));
  feedCountLabel()->sizeToFit();
  feedCountLabel()->setFrame(CGRectMake(x, CGRectGetMaxY(feedTitle()->frame()), feedCountLabel()->frame().size.width,
                                        feedCountLabel()->frame().size.height));
  feedURL()->sizeToFit();
  feedURL()->setFrame(CGRectMake(x, CGRectGetMaxY(feedCountLabel()->frame()) + 2, boxWidth - x - 5,
                                 feedURL()->frame().size.height));
  metadataWrapper()->setFrame(CGRectMake(30, CGRectGetMaxY(infoTitle()->frame()) + 5, boxWidth,
                                         std::max<CGFloat>(95, CGRectGetMaxY(feedURL()->frame()) + 10)));
}

bool EDRSSSubscribeViewController::performActionWithSenderForEvent(const QString &action,
                                                                  const UIActionTargetPtr &sender,
                                                                  const std::shared_ptr<UIEvent> &event) {
  if (action != kEDRSSSubscribeAction) return UIViewController::performActionWithSenderForEvent(action, sender, event);
  didTapAddSubscribe();
  return true;
}

void EDRSSSubscribeViewController::showSpinner() {
  hideSpinner();
  const auto navigation = navigationController();
  const CGRect frame = navigation ? navigation->view()->frame() : view()->bounds();
  m_progressView = EDProgressView::viewWithFrameProgressText(frame, QString());
  m_progressView->setBackgroundColor(UIColor::colorWithWhite(1, 0.7));
  m_progressView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view()->addSubview(m_progressView);
  view()->bringSubviewToFront(m_progressView);
}

void EDRSSSubscribeViewController::hideSpinner() {
  if (m_progressView) m_progressView->removeFromSuperview();
  m_progressView.reset();
}

void EDRSSSubscribeViewController::dismissFlow() { dismissViewControllerAnimatedCompletion(true); }

void EDRSSSubscribeViewController::didTapAddSubscribe() {
  if (m_progressView || !m_previewUrl) return;
  showSpinner();
  const std::weak_ptr<EDRSSSubscribeViewController> weak = me();
  LMRMaterialService().createAndAddFeedMaterialToCourseFromURL(
      m_previewUrl, [weak](const LMRRSSFeedPtr &feed, const NSErrorPtr &error) {
        const auto self = weak.lock();
        if (!self) return;
        if (error || !feed) {
          self->hideSpinner();
          self->m_alert = ED::alertViewWithSelectedIndexHandler(
              EDRSSSubscribe_text("RSS Feed Error"),
              EDRSSSubscribe_text("Unable to subscribe to this RSS feed. Would you like to add this RSS feed as a weblink?"),
              EDRSSSubscribe_text("No"),
              [weak](NSInteger index) {
                const auto me = weak.lock();
                if (!me) return;
                if (index == 1)
                  me->addLinkToCourse();
                else
                  me->dismissFlow();
              },
              {EDRSSSubscribe_text("Add link")});
          self->m_alert->show();
          return;
        }
        LMRCourseService().refetchCurrentFullCourse([weak, feed](const auto &) {
          EDMaterialImport::post(kEDRSSFeedDidUpdateNotification, feed);
          dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(kDismissDelay * NSEC_PER_SEC)),
                         dispatch_get_main_queue(), [weak] {
                           if (const auto self = weak.lock()) {
                             self->hideSpinner();
                             self->dismissFlow();
                           }
                         });
        });
      });
}

void EDRSSSubscribeViewController::addLinkToCourse() {
  // The preview as the server sent it: edits made in the web-link form do not come along.
  const QString description = m_previewUrl->description();
  m_previewUrl->setMaterialOrigin(QStringLiteral("WEB"));
  m_previewUrl->setMaterialType(QStringLiteral("WEB_LINK"));
  const std::weak_ptr<EDRSSSubscribeViewController> weak = me();
  LMRMaterialService().createAndAddMaterialToCourseFromURL(
      m_previewUrl, description, [weak](const LMRMaterialPtr &material, const NSErrorPtr &error) {
        const auto self = weak.lock();
        if (!self) return;
        if (!error && material) {
          EDMaterialImport::post(kLMRDidAddMaterialNotification, material);
          self->dismissFlow();
          return;
        }
        // Told before the flow ends, so that the teacher knows the link was not added either.
        self->m_alert = ED::alertViewWithSelectedIndexHandler(
            QString(), EDRSSSubscribe_text("Unable to add web link. Please try again later."), EDRSSSubscribe_text("OK"),
            [weak](NSInteger) {
              EDMaterialImport::post(kEDDidSelectMaterialNotification);
              if (const auto me = weak.lock()) me->dismissFlow();
            });
        self->m_alert->show();
      });
}
