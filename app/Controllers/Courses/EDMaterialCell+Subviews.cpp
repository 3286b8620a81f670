// The cell's subviews, each made on first use and added to its container: nothing is built for a
// row that never shows it.
#include "EDMaterialCell.h"

#include "Shell/Theme/EDThemeNotebook.h"
#include "Sync/EDMaterialManager.h"

#include "Device/QVDevice.h"
#include "Views/QVTouchInsetsButton.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIScreen.h"

const UIViewPtr &EDMaterialCell::contentContainer() {
  if (!m_contentContainer) {
    m_contentContainer = std::make_shared<UIView>(bounds());
    m_contentContainer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    contentView()->addSubview(m_contentContainer);
    m_separator = std::make_shared<UIView>(CGRectMake(0, 0, bounds().size.width, 1 / UIScreen::mainScreen()->scale()));
    m_separator->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_separator->setBackgroundColor(EDThemeNotebook::sharedTheme()->cellSeparatorColor());
    m_contentContainer->addSubview(m_separator);
  }
  return m_contentContainer;
}

const EDAsyncImageViewPtr &EDMaterialCell::thumbnail() {
  if (!m_thumbnail) {
    const CGFloat side = QVDeviceIsPadIdiom() ? 80 : 60;
    m_thumbnail = std::make_shared<EDAsyncImageView>(CGRectMake(0, 0, side, side));
    m_thumbnail->setImageCache(EDMaterialManager::sharedInstance()->imageCache());
    m_thumbnail->setDelegate(std::static_pointer_cast<EDMaterialCell>(shared_from_this()));
    contentContainer()->addSubview(m_thumbnail);
  }
  return m_thumbnail;
}

const UIViewPtr &EDMaterialCell::metadataContainer() {
  if (!m_metadataContainer) {
    m_metadataContainer = std::make_shared<EDHighlightLabel>();
    m_metadataContainer->setBackgroundColor(UIColor::clearColor());
    m_metadataContainer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    contentContainer()->addSubview(m_metadataContainer);
  }
  return m_metadataContainer;
}

const EDHighlightLabelPtr &EDMaterialCell::subtitle() {
  if (!m_subtitle) {
    m_subtitle = std::make_shared<EDHighlightLabel>(CGRectMake(112, 4, 1, 1));
    m_subtitle->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_subtitle->setBackgroundColor(UIColor::clearColor());
    m_subtitle->setFont(m_isAssignmentView ? UIFont::systemFontOfSize(11) : UIFont::boldSystemFontOfSize(15));
    m_subtitle->setNumberOfLines(2);
    m_subtitle->setTextColor(UIColor::blackColor());
    m_subtitle->sizeToFit();
    metadataContainer()->addSubview(m_subtitle);
  }
  return m_subtitle;
}

const EDHighlightLabelPtr &EDMaterialCell::title() {
  if (!m_title) {
    m_title = std::make_shared<EDHighlightLabel>(CGRectMake(112, 0, 1, 1));
    m_title->setNumberOfLines(1);
    m_title->setTextColor(UIColor::blackColor());
    m_title->setFont(UIFont::systemFontOfSize(12));
    m_title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_title->setBackgroundColor(UIColor::clearColor());
    m_title->sizeToFit();
    metadataContainer()->addSubview(m_title);
  }
  return m_title;
}

const UIImageViewPtr &EDMaterialCell::materialIconView() {
  if (!m_materialIconView) {
    m_materialIconView = std::make_shared<UIImageView>(CGRectMake(0, 0, 16, 16));
    m_materialIconView->setAlpha(0.5);
    metadataContainer()->addSubview(m_materialIconView);
  }
  return m_materialIconView;
}

const UILabelPtr &EDMaterialCell::sizeLabel() {
  if (!m_sizeLabel) {
    m_sizeLabel = std::make_shared<UILabel>();
    m_sizeLabel->setTextColor(UIColor::colorWithRed(146 / 255.0, 146 / 255.0, 146 / 255.0, 1));
    m_sizeLabel->setFont(UIFont::systemFontOfSize(11));
    m_sizeLabel->setBackgroundColor(UIColor::clearColor());
    metadataContainer()->addSubview(m_sizeLabel);
  }
  return m_sizeLabel;
}

const UIImageViewPtr &EDMaterialCell::explicitIconView() {
  if (!m_explicitIconView) {
    m_explicitIconView = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("ExplicitRed")));
    metadataContainer()->addSubview(m_explicitIconView);
  }
  return m_explicitIconView;
}

const UIImageViewPtr &EDMaterialCell::unwatchedImageView() {
  if (!m_unwatchedImageView) {
    m_unwatchedImageView = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("unviewed_full")));
    contentContainer()->addSubview(m_unwatchedImageView);
  }
  return m_unwatchedImageView;
}

const UIButtonPtr &EDMaterialCell::infoButton() {
  NSOverlayDispatch<UIButtonPtr()>(*this, NS_SELECTOR("infoButton"), [&]() -> UIButtonPtr {
    if (!m_infoButton) {
      m_infoButton = UIButton::buttonWithType(UIButtonTypeSystem);
      m_infoButton->setImageForState(
          EDThemeNotebook::sharedTheme()->imageWithKeyColorWithImageName(QStringLiteral("info_button")),
          UIControlStateNormal);
      m_infoButton->setFrame(CGRectMake(0, 0, 44, 44));
      m_infoButton->addTargetActionForControlEvents(selfPtr(), QStringLiteral("infoTapped:"),
                                                    &EDMaterialCell::infoTapped, UIControlEventTouchUpInside);
      contentContainer()->addSubview(m_infoButton);
    }
    return m_infoButton;
  });
  return m_infoButton;
}

const UIButtonPtr &EDMaterialCell::downloadButton() {
  NSOverlayDispatch<UIButtonPtr()>(*this, NS_SELECTOR("downloadButton"), [&]() -> UIButtonPtr {
    if (!m_downloadButton) {
      auto button = QVTouchInsetsButton::buttonWithType(UIButtonTypeSystem);
      button->setTouchInsets(UIEdgeInsetsMake(-16, -16, -16, -16));
      UIImagePtr cloud = UIImage::imageNamed(QStringLiteral("glyph_download_cloud"));
      if (cloud) cloud = cloud->imageWithRenderingMode(UIImageRenderingModeAlwaysOriginal);
      button->setImageForState(cloud, UIControlStateNormal);
      button->setAdjustsImageWhenHighlighted(false);
      button->addTargetActionForControlEvents(selfPtr(), QStringLiteral("downloadConfirmClicked:"),
                                              &EDMaterialCell::downloadConfirmClicked, UIControlEventTouchUpInside);
      m_downloadButton = button;
      contentContainer()->addSubview(m_downloadButton);
    }
    return m_downloadButton;
  });
  return m_downloadButton;
}

const UIButtonPtr &EDMaterialCell::priceButton() {
  if (!m_priceButton) {
    const UIColorPtr key = EDThemeNotebook::sharedTheme()->keyColor();
    m_priceButton = UIButton::buttonWithType(UIButtonTypeSystem);
    m_priceButton->setTintColor(key);
    m_priceButton->layer()->setBorderWidth(1);
    m_priceButton->layer()->setBorderColor(key->CGColor());
    m_priceButton->layer()->setCornerRadius(3);
    m_priceButton->layer()->setBackgroundColor(UIColor::whiteColor()->CGColor());
    m_priceButton->titleLabel()->setFont(UIFont::boldSystemFontOfSize(13));
    m_priceButton->setTitleColorForState(key, UIControlStateNormal);
    m_priceButton->titleLabel()->setShadowOffset(CGSizeMake(0, -1));
    m_priceButton->setContentEdgeInsets(UIEdgeInsetsMake(5, 10, 5, 10));
    m_priceButton->setHidden(true);
    m_priceButton->addTargetActionForControlEvents(selfPtr(), QStringLiteral("downloadClicked:"),
                                                   &EDMaterialCell::downloadClicked, UIControlEventTouchUpInside);
    contentContainer()->addSubview(m_priceButton);
  }
  return m_priceButton;
}

const UIButtonPtr &EDMaterialCell::downloadConfirmationButton() {
  if (!m_downloadConfirmationButton) {
    const UIColorPtr green = UIColor::colorWithRed(38 / 255.0, 169 / 255.0, 43 / 255.0, 1);
    m_downloadConfirmationButton = UIButton::buttonWithType(UIButtonTypeSystem);
    m_downloadConfirmationButton->layer()->setBorderWidth(1);
    m_downloadConfirmationButton->layer()->setBorderColor(green->CGColor());
    m_downloadConfirmationButton->layer()->setCornerRadius(3);
    m_downloadConfirmationButton->layer()->setBackgroundColor(UIColor::whiteColor()->CGColor());
    m_downloadConfirmationButton->setAdjustsImageWhenHighlighted(false);
    m_downloadConfirmationButton->titleLabel()->setFont(UIFont::boldSystemFontOfSize(13));
    m_downloadConfirmationButton->setTitleColorForState(green, UIControlStateNormal);
    m_downloadConfirmationButton->titleLabel()->setShadowOffset(CGSizeMake(0, 1));
    m_downloadConfirmationButton->setContentEdgeInsets(UIEdgeInsetsMake(5, 5, 5, 5));
    m_downloadConfirmationButton->setHidden(true);
    m_downloadConfirmationButton->addTargetActionForControlEvents(selfPtr(), QStringLiteral("downloadConfirmClicked:"),
                                                                  &EDMaterialCell::downloadConfirmClicked,
                                                                  UIControlEventTouchUpInside);
    contentContainer()->addSubview(m_downloadConfirmationButton);
  }
  return m_downloadConfirmationButton;
}

const EDRadialProgressPtr &EDMaterialCell::progressView() {
  NSOverlayDispatch<EDRadialProgressPtr()>(*this, NS_SELECTOR("progressView"), [&]() -> EDRadialProgressPtr {
    if (!m_progressView) {
      m_progressView = EDRadialProgress::progressWithFrame(CGRectMake(-10, -10, 49, 50));
      m_progressView->setContentEdgeInsets(UIEdgeInsetsMake(-10, -10, -10, -10));
      m_progressView->setDelegate(selfPtr());
      contentContainer()->addSubview(m_progressView);
    }
    return m_progressView;
  });
  return m_progressView;
}
