#include "Controllers/Teacher/Posts/EDTeacherMaterialView.h"

#include "Library/EDUtil.h"
#include "Network/LMRImageUtils.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/LMRMaterial.h"
#include "Teacher/NSString+LMR.h"

#include "Foundation/dispatch.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UITouch.h"

#include <algorithm>

namespace {
const QString EDTeacherMaterialView_material = QStringLiteral("materialTapped:");
const QString EDTeacherMaterialView_delete = QStringLiteral("deleteTapped:");
const QString EDTeacherMaterialView_info = QStringLiteral("infoTapped:");
const QString EDTeacherMaterialView_deepLink = QStringLiteral("deepLinkTapped:");
} // namespace

EDTeacherMaterialView::EDTeacherMaterialView() : UIView(CGRectZero) {
  m_thumbnailImageView = std::make_shared<UIImageView>(CGRectZero);
  m_thumbnailImageView->setContentMode(UIViewContentModeScaleAspectFit);
  m_thumbnailImageView->setClipsToBounds(true);
  m_mediaTypeImageView = std::make_shared<UIImageView>(CGRectZero);
  m_mediaTypeImageView->setAlpha(0.5);
  m_titleLabel = std::make_shared<UILabel>(CGRectZero);
  m_titleLabel->setFont(UIFont::boldSystemFontOfSize(14));
  m_titleLabel->setNumberOfLines(1);
  m_titleLabel->setLineBreakMode(NSLineBreakByTruncatingTail);
  m_subtitleAuthorLabel = std::make_shared<UILabel>(CGRectZero);
  m_subtitleAuthorLabel->setFont(UIFont::systemFontOfSize(14));
  m_subtitleAuthorLabel->setNumberOfLines(1);
  m_subtitleAuthorLabel->setLineBreakMode(NSLineBreakByTruncatingTail);
}

EDTeacherMaterialViewPtr EDTeacherMaterialView::make() {
  auto view = std::make_shared<EDTeacherMaterialView>();
  view->assemble();
  return view;
}

void EDTeacherMaterialView::assemble() {
  for (const UIViewPtr &child : {UIViewPtr(m_thumbnailImageView), UIViewPtr(m_mediaTypeImageView),
                                 UIViewPtr(m_titleLabel), UIViewPtr(m_subtitleAuthorLabel)})
    addSubview(child);
  const auto view = selfPtr();
  m_tap = std::make_shared<UITapGestureRecognizer>(view, EDTeacherMaterialView_material);
  m_tap->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(view));
  addGestureRecognizer(m_tap);
}

EDTeacherMaterialView::~EDTeacherMaterialView() {
  if (m_tap) m_tap->setDelegate(std::weak_ptr<UIGestureRecognizerDelegate>());
}

EDTeacherMaterialViewPtr EDTeacherMaterialView::selfPtr() {
  return std::static_pointer_cast<EDTeacherMaterialView>(shared_from_this());
}

// MARK: - Texts

void EDTeacherMaterialView::setTitle(const QString &title) {
  m_titleLabel->setText(LMR::isEmptyString(title) ? QString()
                                                  : QString(title).replace(QStringLiteral("&amp;"), QStringLiteral("&")));
  setNeedsDisplay();
}

void EDTeacherMaterialView::setAuthor(const QString &author) {
  m_author = author;
  updateAuthorAndSubtitle();
}

void EDTeacherMaterialView::setSubtitle(const QString &subtitle) {
  m_subtitle = subtitle;
  updateAuthorAndSubtitle();
}

void EDTeacherMaterialView::updateAuthorAndSubtitle() {
  if (!m_subtitle.isEmpty() && !m_author.isEmpty())
    m_subtitleAuthorLabel->setText(m_subtitle + QStringLiteral(" - ") + m_author);
  else if (!m_author.isEmpty())
    m_subtitleAuthorLabel->setText(m_author);
  else
    m_subtitleAuthorLabel->setText(m_subtitle);
  setNeedsDisplay();
}

QString EDTeacherMaterialView::deepLinkName() const {
  return m_deepLinkButton ? m_deepLinkButton->titleForState(UIControlStateNormal) : QString();
}

void EDTeacherMaterialView::setDeepLinkName(const QString &name) {
  if (LMR::isEmptyString(name)) {
    if (m_deepLinkButton) {
      m_deepLinkButton->removeFromSuperview();
      m_deepLinkButton.reset();
      setNeedsLayout();
    }
  } else if (!m_deepLinkButton) {
    m_deepLinkButton = UIButton::buttonWithType(UIButtonTypeSystem);
    m_deepLinkButton->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    m_deepLinkButton->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
    m_deepLinkButton->addTargetActionForControlEvents(selfPtr(), EDTeacherMaterialView_deepLink,
                                                      &EDTeacherMaterialView::deepLinkTapped,
                                                      UIControlEventTouchUpInside);
    addSubview(m_deepLinkButton);
    setNeedsLayout();
  }
  if (m_deepLinkButton) m_deepLinkButton->setTitleForState(name, UIControlStateNormal);
}

void EDTeacherMaterialView::setShowDeleteButton(bool show) {
  if (!show || m_deleteButton) return;
  m_deleteButton = UIButton::buttonWithType(UIButtonTypeCustom);
  m_deleteButton->setImageForState(UIImage::imageNamed(QStringLiteral("edit_remove")), UIControlStateNormal);
  m_deleteButton->addTargetActionForControlEvents(selfPtr(), EDTeacherMaterialView_delete,
                                                  &EDTeacherMaterialView::deleteTapped, UIControlEventTouchUpInside);
  addSubview(m_deleteButton);
  setNeedsLayout();
}

void EDTeacherMaterialView::setShowInfoButton(bool show) {
  if (!show || m_infoButton) return;
  m_infoButton = UIButton::buttonWithType(UIButtonTypeCustom);
  m_infoButton->setImageForState(EDThemeNotebook::sharedTheme()->imageWithKeyColorWithImageName(QStringLiteral("info_button")),
                                 UIControlStateNormal);
  m_infoButton->addTargetActionForControlEvents(selfPtr(), EDTeacherMaterialView_info, &EDTeacherMaterialView::infoTapped,
                                                UIControlEventTouchUpInside);
  addSubview(m_infoButton);
  setNeedsLayout();
}

void EDTeacherMaterialView::setMediaType(const QString &type) {
  m_mediaTypeImageView->setImage(LMRMaterial::iconForMaterial(type));
}

// MARK: - The thumbnail

void EDTeacherMaterialView::setThumbnailUrlMediaType(const QString &url, const QString &type) {
  setThumbnailUrlWithMediaTypeAndDefaultImage(url, type, LMRMaterial::defaultThumbnailForType(type));
}

void EDTeacherMaterialView::setThumbnailUrlWithMediaTypeAndDefaultImage(const QString &url, const QString &type,
                                                                         const UIImagePtr &defaultImage) {
  if (!url.isEmpty() && url == m_thumbnailUrl) return;
  m_thumbnailUrl = url;
  m_defaultImage = defaultImage;
  const auto layer = m_thumbnailImageView->layer();
  layer->setCornerRadius(0);
  layer->setBorderColor(UIColor::clearColor()->CGColor());
  layer->setBorderWidth(0);
  if (url.isEmpty()) {
    m_thumbnailImageView->setImage(defaultImage);
    setNeedsLayout();
    return;
  }
  const std::weak_ptr<EDTeacherMaterialView> weak = selfPtr();
  LMRImageUtils::imageForURL(url, [weak, url, type](const UIImagePtr &image) {
    dispatch_async(dispatch_get_main_queue(), [weak, url, type, image] {
      const auto row = weak.lock();
      // Refilled for another material meanwhile: this picture is not its.
      if (!row || row->m_thumbnailUrl != url) return;
      row->showThumbnail(image, type);
    });
  });
}

void EDTeacherMaterialView::showThumbnail(const UIImagePtr &image, const QString &type) {
  if (image) {
    m_thumbnailImageView->setImage(image);
    const auto layer = m_thumbnailImageView->layer();
    if (type == QStringLiteral("app") || type == QStringLiteral("software")) {
      layer->setCornerRadius(kAppCornerRadius);
    } else {
      layer->setBorderWidth(EDUtil::onePixel());
      layer->setBorderColor(UIColor::colorWithWhite(0, 0.25)->CGColor());
    }
  } else {
    m_thumbnailImageView->setImage(m_defaultImage);
  }
  setNeedsLayout();
}

// MARK: - Layout and taps

void EDTeacherMaterialView::layoutSubviews() {
  UIView::layoutSubviews();
  const CGRect b = bounds();
  const CGFloat h = b.size.height;
  const CGFloat x = m_deleteButton ? 153 : 103;
  const CGFloat w = b.size.width - x - (m_infoButton ? 70 : 6);
  m_titleLabel->setFrame(CGRectMake(x, h / 2 - (m_deepLinkButton ? 30 : 20), w, 20));
  const CGFloat titleBottom = CGRectGetMaxY(m_titleLabel->frame());
  m_mediaTypeImageView->setFrame(CGRectMake(x, titleBottom + 2, 16, 16));
  m_subtitleAuthorLabel->setFrame(CGRectMake(x + 22, titleBottom, w - 22, 20));
  if (m_deepLinkButton) {
    m_deepLinkButton->sizeToFit();
    m_deepLinkButton->setFrame(CGRectMake(x, CGRectGetMaxY(m_subtitleAuthorLabel->frame()),
                                          m_deepLinkButton->frame().size.width, 20));
  }
  if (m_deleteButton) m_deleteButton->setFrame(CGRectIntegral(CGRectMake(27, h / 2 - 11.5, 23, 23)));
  m_thumbnailImageView->sizeToFit();
  CGSize size = m_thumbnailImageView->frame().size;
  if (size.width > kThumbnailSide || size.height > kThumbnailSide) {
    const CGFloat scale = kThumbnailSide / std::max(size.width, size.height);
    size = CGSizeMake(size.width * scale, size.height * scale);
  }
  const CGFloat centreX = m_deleteButton ? 96 : 46;
  m_thumbnailImageView->setFrame(CGRectMake(centreX - size.width / 2, h / 2 - size.height / 2, size.width, size.height));
  if (m_infoButton) m_infoButton->setFrame(CGRectIntegral(CGRectMake(b.size.width - 57, h / 2 - 22, 44, 44)));
}

bool EDTeacherMaterialView::shouldReceiveTouch(const UIGestureRecognizerPtr &, const UITouchPtr &touch) {
  return !std::dynamic_pointer_cast<UIButton>(touch ? touch->view() : nullptr);
}

void EDTeacherMaterialView::materialTapped(const UIActionTargetPtr &) {
  if (const auto listener = delegate()) listener->teacherMaterialViewDidTapMaterial(this);
}

void EDTeacherMaterialView::deleteTapped(const UIActionTargetPtr &) {
  if (const auto listener = delegate()) listener->teacherMaterialViewDidTapDelete(this, m_deleteButton);
}

void EDTeacherMaterialView::infoTapped(const UIActionTargetPtr &) {
  if (const auto listener = delegate()) listener->teacherMaterialViewDidTapInfo(this, m_infoButton);
}

void EDTeacherMaterialView::deepLinkTapped(const UIActionTargetPtr &) {
  if (const auto listener = delegate()) listener->teacherMaterialViewDidTapDeepLink(this, m_deepLinkButton);
}

bool EDTeacherMaterialView::performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                                            const std::shared_ptr<UIEvent> &event) {
  if (action == EDTeacherMaterialView_material) {
    materialTapped(sender);
    return true;
  }
  return UIView::performActionWithSenderForEvent(action, sender, event);
}
