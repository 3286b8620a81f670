#include "Controllers/Teacher/Materials/EDTeacherMaterialInfoViewController.h"

#include "Controllers/Courses/NSMutableAttributedString+LMRAdditions.h"
#include "Controllers/Teacher/RichText/LMRRichTextView.h"
#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/NSString+LMR.h"

#include "Dates/NSDate+QVAdditions.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDataDetectors.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationItem.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kEDMaterialInfoEdit = QStringLiteral("didTapEdit:");
constexpr CGFloat kEDMaterialInfoWidth = 320;

QString EDMaterialInfo_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

CGRect EDMaterialInfo_integral(CGFloat x, CGFloat y, CGSize size) {
  return CGRectIntegral(CGRectMake(x, y, size.width, size.height));
}
} // namespace

void EDTeacherMaterialInfoViewController::setAllowEdit(bool allow) {
  m_allowEdit = allow;
  setupNavigationbar();
}

void EDTeacherMaterialInfoViewController::setupNavigationbar() {
  // A placed Edit button stays: callers set the flag right after making the popover.
  if (m_allowEdit && m_material && !m_material->isStoreMaterial() && !navigationItem()->rightBarButtonItem())
    navigationItem()->setRightBarButtonItem(std::make_shared<UIBarButtonItem>(
        UIBarButtonSystemItemEdit, std::static_pointer_cast<UIActionTarget>(shared_from_this()), kEDMaterialInfoEdit));
  navigationItem()->setTitle(EDMaterialInfo_text("Material Info"));
}

void EDTeacherMaterialInfoViewController::didTapEdit() {
  if (const auto delegate = m_delegate.lock()) delegate->didTapEditButton(m_material);
}

bool EDTeacherMaterialInfoViewController::performActionWithSenderForEvent(const QString &action,
                                                                          const UIActionTargetPtr &sender,
                                                                          const std::shared_ptr<UIEvent> &event) {
  if (action != kEDMaterialInfoEdit) return UIViewController::performActionWithSenderForEvent(action, sender, event);
  didTapEdit();
  return true;
}

void EDTeacherMaterialInfoViewController::setupMetadataView() {
  m_metadataTitles.clear();
  m_metadataFields.clear();
  if (!m_material) return;
  const auto add = [this](const char *title, const QString &value) {
    m_metadataTitles.append(EDMaterialInfo_text(title));
    m_metadataFields.append(value);
  };
  if (m_material->isAudioVideo() && !m_material->isStoreMaterial()) add("Duration", m_material->size());
  if (const auto created = m_material->createDate()) add("Date_Added", QV::mediumDateStringFromDate(*created));
  if (!m_material->mediaType().isEmpty()) add("Type", LMRMaterial::singularNameForType(m_material->mediaType()));
  if (m_material->fileSize().toLongLong() > 0) add("Size", m_material->formattedFileSize());
  if (!m_material->category().isEmpty()) add("Category", m_material->category());
  if (m_material->isLumora().toBool() && !m_material->feedName().isEmpty()) add("Course", m_material->feedName());
}

const QVariantMap &EDTeacherMaterialInfoViewController::descriptionAttributes() {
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

// Views.

const UIScrollViewPtr &EDTeacherMaterialInfoViewController::scrollView() {
  if (!m_scrollView) {
    m_scrollView = std::make_shared<UIScrollView>(view()->frame());
    m_scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    m_scrollView->setScrollEnabled(true);
  }
  return m_scrollView;
}

const UILabelPtr &EDTeacherMaterialInfoViewController::courseTitleLabel() {
  if (!m_courseTitleLabel) {
    m_courseTitleLabel = std::make_shared<UILabel>();
    m_courseTitleLabel->setFont(UIFont::boldSystemFontOfSize(17));
    m_courseTitleLabel->setTextColor(UIColor::blackColor());
    m_courseTitleLabel->setNumberOfLines(2);
    m_courseTitleLabel->setLineBreakMode(NSLineBreakByTruncatingTail);
  }
  return m_courseTitleLabel;
}

const EDLabelPtr &EDTeacherMaterialInfoViewController::instructorLabel() {
  if (!m_instructorLabel) {
    m_instructorLabel = std::make_shared<EDLabel>();
    m_instructorLabel->setFont(UIFont::systemFontOfSize(16));
    m_instructorLabel->setNumberOfLines(2);
    m_instructorLabel->setTextColor(UIColor::blackColor()->colorWithAlphaComponent(0.9));
  }
  return m_instructorLabel;
}

const UIViewPtr &EDTeacherMaterialInfoViewController::topBorder() {
  if (!m_topBorder) {
    m_topBorder = std::make_shared<UIView>();
    m_topBorder->setBackgroundColor(EDThemeNotebook::sharedTheme()->cellSeparatorColor());
  }
  return m_topBorder;
}

const UIViewPtr &EDTeacherMaterialInfoViewController::bottomBorder() {
  if (!m_bottomBorder) {
    m_bottomBorder = std::make_shared<UIView>();
    m_bottomBorder->setBackgroundColor(EDThemeNotebook::sharedTheme()->cellSeparatorColor());
  }
  return m_bottomBorder;
}

const EDMetadataViewPtr &EDTeacherMaterialInfoViewController::metadataView() {
  if (!m_metadataView) m_metadataView = EDMetadataView::make(CGRectZero, m_metadataTitles, m_metadataFields);
  return m_metadataView;
}

const UITextViewPtr &EDTeacherMaterialInfoViewController::descriptionTextView() {
  if (!m_descriptionTextView) {
    m_descriptionTextView = std::make_shared<UITextView>();
    m_descriptionTextView->setFont(UIFont::systemFontOfSize(14));
    m_descriptionTextView->setTextColor(UIColor::blackColor());
    m_descriptionTextView->setBackgroundColor(UIColor::clearColor());
    m_descriptionTextView->setEditable(false);
    m_descriptionTextView->setScrollEnabled(false);
    m_descriptionTextView->setDataDetectorTypes(UIDataDetectorTypeAll);
    m_descriptionTextView->setDelegate(std::static_pointer_cast<UITextViewDelegate>(std::static_pointer_cast<EDTeacherMaterialInfoViewController>(shared_from_this())));
  }
  return m_descriptionTextView;
}

// Building.

void EDTeacherMaterialInfoViewController::loadView() {
  UIViewController::loadView();
  const auto root = view();
  setupMetadataView();
  setupNavigationbar();
  root->addSubview(scrollView());
  const auto content = scrollView();

  const QString description = m_material ? m_material->description() : QString();
  courseTitleLabel()->setText(m_material ? m_material->name() : QString());
  instructorLabel()->setText(m_material ? m_material->artistName() : QString());
  descriptionTextView()->setAttributedText(LMR::attributedStringByConvertingHTML(description, descriptionAttributes()));

  const CGSize title = courseTitleLabel()->sizeThatFits(CGSizeMake(290, CGFLOAT_MAX));
  courseTitleLabel()->setFrame(EDMaterialInfo_integral(15, 15, CGSizeMake(std::min<CGFloat>(title.width, 290), title.height)));
  const CGSize author = instructorLabel()->sizeThatFits(CGSizeMake(305, CGFLOAT_MAX));
  instructorLabel()->setFrame(EDMaterialInfo_integral(15, CGRectGetMaxY(courseTitleLabel()->frame()) + 3,
                                                      CGSizeMake(std::min<CGFloat>(author.width, 305), author.height)));
  const CGFloat pixel = ED::onePixelForMainScreen();
  topBorder()->setFrame(CGRectMake(15, std::round(CGRectGetMaxY(instructorLabel()->frame()) + 15), 305, pixel));
  const CGSize table = metadataView()->sizeThatFits(CGSizeMake(295, CGFLOAT_MAX));
  metadataView()->setFrame(EDMaterialInfo_integral(0, CGRectGetMaxY(topBorder()->frame()) + 15, table));
  for (const auto &part : std::initializer_list<UIViewPtr>{courseTitleLabel(), instructorLabel(), topBorder(), metadataView()})
    content->addSubview(part);

  CGFloat height = CGRectGetMaxY(metadataView()->frame()) + 15;
  if (!LMR::isEmptyString(description)) {
    bottomBorder()->setFrame(CGRectMake(15, std::round(CGRectGetMaxY(metadataView()->frame()) + 15), 305, pixel));
    CGSize text = descriptionTextView()->sizeThatFits(CGSizeMake(290, CGFLOAT_MAX));
    text.width = std::min<CGFloat>(text.width, 290);
    text.height = std::min(text.height, root->bounds().size.height);
    descriptionTextView()->setFrame(EDMaterialInfo_integral(15, CGRectGetMaxY(bottomBorder()->frame()) + 5, text));
    content->addSubview(bottomBorder());
    content->addSubview(descriptionTextView());
    height = CGRectGetMaxY(descriptionTextView()->UIView::frame());
  }
  height = std::round(height);
  setPreferredContentSize(CGSizeMake(kEDMaterialInfoWidth, height));
  content->setFrame(CGRectMake(0, 0, kEDMaterialInfoWidth, root->bounds().size.height));
  content->setContentSize(CGSizeMake(kEDMaterialInfoWidth, height));
}

bool EDTeacherMaterialInfoViewController::shouldInteractWithURLInRange(const UITextViewPtr &, const NSURL &url, NSRange) {
  LMRRichTextView::openLinkUnderPolicy(url);
  return false;
}
