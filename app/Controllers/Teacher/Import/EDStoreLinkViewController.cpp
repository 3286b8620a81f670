#include "Controllers/Teacher/Import/EDStoreLinkViewController.h"

#include "Controllers/Courses/NSMutableAttributedString+LMRAdditions.h"
#include "Controllers/Teacher/Import/EDTeacherAddMaterialDelegate.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRQXSession.h"
#include "Shell/Categories/UIColor+LMR.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRMaterialService.h"
#include "Teacher/NSString+LMR.h"

#include "Views/UIImage+QVAdditions.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationItem.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kEDStoreLinkAdd = QStringLiteral("didTapAdd:");
const QString kEDStoreLinkCancel = QStringLiteral("didTapCancel:");
constexpr NSInteger kEDStoreLinkConflict = 409;
constexpr CGFloat kEDStoreLinkCardWidth = 480;
const CGRect kEDStoreLinkArtwork = CGRectMake(30, 30, 80, 80);
const CGRect kEDStoreLinkDescription = CGRectMake(30, 145, 420, 195);

QString EDStoreLink_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

const QVariantMap &EDStoreLink_descriptionAttributes() {
  static const QVariantMap attributes{
      {NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(14))},
      {NSBackgroundColorAttributeName, QVariant::fromValue(UIColor::yellowColor())},
      {NSStrikethroughStyleAttributeName, NSInteger(3)},
      {NSUnderlineStyleAttributeName, NSInteger(3)},
      {NSObliquenessAttributeName, 0.25},
      {LMR::kEDBoldStyle, 14.0},
  };
  return attributes;
}
} // namespace

std::shared_ptr<EDStoreLinkViewController> EDStoreLinkViewController::me() {
  return std::static_pointer_cast<EDStoreLinkViewController>(shared_from_this());
}

const UIViewPtr &EDStoreLinkViewController::metadataWrapper() {
  if (!m_metadataWrapper) {
    m_metadataWrapper = std::make_shared<UIView>();
    m_metadataWrapper->setBackgroundColor(LMR::colorWithHexValue(0xF5F5F5));
    m_metadataWrapper->layer()->setCornerRadius(5);
  }
  return m_metadataWrapper;
}

const UIImageViewPtr &EDStoreLinkViewController::storeImage() {
  if (!m_storeImage) {
    m_storeImage = std::make_shared<UIImageView>(kEDStoreLinkArtwork);
    m_storeImage->setContentMode(UIViewContentModeScaleAspectFit);
  }
  return m_storeImage;
}

const UILabelPtr &EDStoreLinkViewController::navigationTitle() {
  if (!m_navigationTitle) {
    m_navigationTitle = std::make_shared<UILabel>();
    m_navigationTitle->setFont(UIFont::boldSystemFontOfSize(16));
    m_navigationTitle->setNumberOfLines(2);
    m_navigationTitle->setLineBreakMode(NSLineBreakByTruncatingTail);
  }
  return m_navigationTitle;
}

const UILabelPtr &EDStoreLinkViewController::storeAuthor() {
  if (!m_storeAuthor) {
    m_storeAuthor = std::make_shared<UILabel>();
    m_storeAuthor->setFont(UIFont::systemFontOfSize(15));
    m_storeAuthor->setTextColor(LMR::colorWithHexValue(0x666566));
    m_storeAuthor->setNumberOfLines(2);
  }
  return m_storeAuthor;
}

const UITextViewPtr &EDStoreLinkViewController::descriptionTextView() {
  if (!m_descriptionTextView) {
    m_descriptionTextView = std::make_shared<UITextView>(kEDStoreLinkDescription);
    m_descriptionTextView->setEditable(false);
    m_descriptionTextView->setBackgroundColor(UIColor::clearColor());
    m_descriptionTextView->layer()->setCornerRadius(5);
    m_descriptionTextView->setFont(UIFont::systemFontOfSize(16));
  }
  return m_descriptionTextView;
}

const UILabelPtr &EDStoreLinkViewController::emptyDescription() {
  if (!m_emptyDescription) {
    m_emptyDescription = std::make_shared<UILabel>(kEDStoreLinkDescription);
    m_emptyDescription->setText(EDStoreLink_text("No description"));
    m_emptyDescription->setFont(UIFont::systemFontOfSize(18));
    m_emptyDescription->setTextColor(LMR::colorWithHexValue(0x999999));
    m_emptyDescription->setTextAlignment(NSTextAlignmentCenter);
  }
  return m_emptyDescription;
}

void EDStoreLinkViewController::loadView() {
  UIViewController::loadView();
  view()->setBackgroundColor(LMR::colorWithHexValue(0xEEEEEE));
  view()->addSubview(metadataWrapper());
  for (const UIViewPtr &part : {UIViewPtr(storeImage()), UIViewPtr(navigationTitle()), UIViewPtr(storeAuthor()),
                                UIViewPtr(descriptionTextView()), UIViewPtr(emptyDescription())})
    metadataWrapper()->addSubview(part);
  m_separator = EDThemeNotebook::sharedTheme()->singlePixelHorizontalLineWithWidth(450);
  metadataWrapper()->layer()->addSublayer(m_separator);
  layoutMetadata();
  setupNavigationbar();
}

void EDStoreLinkViewController::setupNavigationbar() {
  const auto target = std::static_pointer_cast<UIActionTarget>(me());
  m_cancelButton = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemCancel, target, kEDStoreLinkCancel);
  m_addButton =
      std::make_shared<UIBarButtonItem>(EDStoreLink_text("Add"), UIBarButtonItemStylePlain, target, kEDStoreLinkAdd);
  navigationItem()->setLeftBarButtonItem(m_cancelButton);
  navigationItem()->setRightBarButtonItem(m_addButton);
  navigationItem()->setTitle(EDStoreLink_text("Review Store Link"));
}

bool EDStoreLinkViewController::performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                                               const std::shared_ptr<UIEvent> &event) {
  if (action == kEDStoreLinkAdd)
    didTapAdd();
  else if (action == kEDStoreLinkCancel)
    didTapCancel();
  else
    return UIViewController::performActionWithSenderForEvent(action, sender, event);
  return true;
}

void EDStoreLinkViewController::layoutMetadata() {
  metadataWrapper()->setFrame(CGRectMake(30, 30, kEDStoreLinkCardWidth, metadataWrapper()->frame().size.height));
  storeImage()->setFrame(kEDStoreLinkArtwork);
  if (!m_imageRequested && !storeImage()->image()) requestImage();

  const CGFloat textX = CGRectGetMaxX(kEDStoreLinkArtwork) + 10;
  const auto title = navigationTitle();
  title->setText(m_previewUrl ? m_previewUrl->title() : QString());
  const CGFloat titleWidth = kEDStoreLinkCardWidth - CGRectGetMaxX(kEDStoreLinkArtwork) - 10;
  const CGSize titleSize = title->sizeThatFits(CGSizeMake(titleWidth, CGFLOAT_MAX));
  title->setFrame(CGRectMake(textX, 30, titleWidth, std::ceil(titleSize.height)));

  const auto author = storeAuthor();
  author->setText(m_previewUrl ? m_previewUrl->author() : QString());
  const CGSize authorSize = author->sizeThatFits(CGSizeMake(335, CGFLOAT_MAX));
  author->setFrame(CGRectMake(textX, CGRectGetMaxY(title->frame()) + 5, std::min<CGFloat>(335, std::ceil(authorSize.width)),
                              std::ceil(authorSize.height)));

  if (m_separator) {
    const CGRect line = m_separator->frame();
    m_separator->setFrame(CGRectMake(255 - 225, CGRectGetMaxY(kEDStoreLinkArtwork) + 17 - line.size.height / 2,
                                     line.size.width, line.size.height));
  }

  const QString description = m_previewUrl ? m_previewUrl->description() : QString();
  const bool empty = LMR::isEmptyString(description);
  descriptionTextView()->setFrame(kEDStoreLinkDescription);
  if (empty)
    descriptionTextView()->setText(QString());
  else
    descriptionTextView()->setAttributedText(
        LMR::attributedStringByConvertingHTML(description, EDStoreLink_descriptionAttributes()));
  emptyDescription()->setHidden(!empty);

  const CGRect card = metadataWrapper()->frame();
  metadataWrapper()->setFrame(
      CGRectMake(card.origin.x, card.origin.y, card.size.width, CGRectGetMaxY(descriptionTextView()->UIView::frame()) + 15));
}

void EDStoreLinkViewController::requestImage() {
  m_imageRequested = true;
  const QString address = m_previewUrl ? m_previewUrl->imageUrl() : QString();
  if (address.isEmpty()) return;
  const std::weak_ptr<EDStoreLinkViewController> weak = me();
  LMRImageUtils::imageForURL(address, [weak](const UIImagePtr &image) {
    if (!image) return;
    dispatch_async(dispatch_get_main_queue(), [weak, image] {
      if (const auto self = weak.lock())
        self->updateImage(QV::imageWithSize(image, self->storeImage()->frame().size, true));
    });
  });
}

void EDStoreLinkViewController::updateImage(const UIImagePtr &image) {
  storeImage()->setImage(image);
  layoutMetadata();
}

void EDStoreLinkViewController::dismissFlow(std::function<void()> then) {
  dismissViewControllerAnimatedCompletion(true, std::move(then));
}

void EDStoreLinkViewController::didTapAdd() {
  if (m_adding || !m_previewUrl) return;
  m_adding = true;
  if (m_addButton) m_addButton->setEnabled(false);
  if (LMRQXSession::currentCourse())
    addMaterialToCourse();
  else
    addMaterialToTeacherMaterials();
}

void EDStoreLinkViewController::addMaterialToCourse() {
  const std::weak_ptr<EDStoreLinkViewController> weak = me();
  LMRMaterialService().createAndAddMaterialToCourseFromURL(
      m_previewUrl, QStringLiteral(""), [weak](const LMRMaterialPtr &material, const NSErrorPtr &error) {
        const auto self = weak.lock();
        if (!self) return;
        if (!error) {
          EDMaterialImport::post(kLMRDidAddMaterialNotification, material);
          self->dismissFlow();
        } else if (error->code() == kEDStoreLinkConflict && material) {
          // The course already has it: the material passed is the one that exists.
          const auto course = LMRQXSession::currentCourse();
          EDMaterialImport::post(course && course->isMaterialInCourseMaterials(material)
                                     ? kEDMaterialAlreadyExistsNotification
                                     : kLMRDidAddMaterialNotification,
                                 material);
          self->dismissFlow();
        } else {
          self->dismissFlow([error] { EDMaterialImport::post(kEDDidErrorOutNotification, error); });
        }
      });
}

void EDStoreLinkViewController::addMaterialToTeacherMaterials() {
  const std::weak_ptr<EDStoreLinkViewController> weak = me();
  LMRMaterialService().createAndAddMaterialToTeacherFromURL(
      m_previewUrl, QString(), [weak](const LMRMaterialPtr &material, const NSErrorPtr &error) {
        const auto self = weak.lock();
        if (!self) return;
        if (error) {
          self->dismissFlow([error] { EDMaterialImport::post(kEDDidErrorOutNotification, error); });
          return;
        }
        EDMaterialImport::post(kLMRDidAddMaterialNotification, material);
        self->dismissFlow();
      });
}

void EDStoreLinkViewController::didTapCancel() {
  dismissFlow([] { EDMaterialImport::post(kEDDidErrorOutNotification); });
}
