#pragma once
// Subscribing the open course to a feed found behind a typed address: what the server found in
// it, and Subscribe. A refused subscription offers to add the address as a plain web link.
// Pushed by the web-link form; reports through the material notifications only.

#include "Shell/Views/EDProgressView.h"
#include "Teacher/LMRURLPreview.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIViewController.h"

#include <memory>

class UIAlertView;

class EDRSSSubscribeViewController : public UIViewController {
public:
  static constexpr double kDismissDelay = 0.3;

  EDRSSSubscribeViewController() = default;

  const LMRURLPreviewPtr &previewUrl() const { return m_previewUrl; }
  void setPreviewUrl(const LMRURLPreviewPtr &preview) { m_previewUrl = preview; }

  // Made on first use and kept.
  const UILabelPtr &descriptionTitle();
  const UILabelPtr &descriptionLabel();
  const UILabelPtr &infoTitle();
  const UIViewPtr &metadataWrapper();
  const UIImageViewPtr &rssIcon();
  const UILabelPtr &feedTitle();
  const UILabelPtr &feedCountLabel();
  const UILabelPtr &feedURL();
  const UIBarButtonItemPtr &subscribeButton();
  const EDProgressViewPtr &progressView() const { return m_progressView; }
  const std::shared_ptr<UIAlertView> &shownAlert() const { return m_alert; }

  void loadView() override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  void didTapAddSubscribe();
  void addLinkToCourse();
  void showSpinner();
  void hideSpinner();

private:
  std::shared_ptr<EDRSSSubscribeViewController> me();
  void dismissFlow();
  void layoutContent();

  LMRURLPreviewPtr m_previewUrl;
  EDProgressViewPtr m_progressView;
  UILabelPtr m_descriptionTitle, m_descriptionLabel, m_infoTitle, m_feedTitle, m_feedCountLabel, m_feedURL;
  UIViewPtr m_metadataWrapper;
  UIImageViewPtr m_rssIcon;
  UIBarButtonItemPtr m_subscribeButton;
  std::shared_ptr<UIAlertView> m_alert;
};
