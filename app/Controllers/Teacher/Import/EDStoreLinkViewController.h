#pragma once
// "Review Store Link": a store item found behind a typed or pasted link, shown on a card (artwork,
// title, author, description). Add makes it a store material of the open course, or outside a
// course of the teacher's own library; Cancel ends the link flow. Both dismiss the whole modal
// link flow and report through the material notifications.

#include "Teacher/LMRURLPreview.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIViewController.h"

#include "QuartzCore/CALayer.h"

#include <functional>
#include <memory>

class EDStoreLinkViewController : public UIViewController {
public:
  const LMRURLPreviewPtr &previewUrl() const { return m_previewUrl; }
  void setPreviewUrl(const LMRURLPreviewPtr &preview) { m_previewUrl = preview; }

  // The card's views, made on first use.
  const UIViewPtr &metadataWrapper();
  const UIImageViewPtr &storeImage();
  const UILabelPtr &navigationTitle();
  const UILabelPtr &storeAuthor();
  const UITextViewPtr &descriptionTextView();
  const UILabelPtr &emptyDescription();
  const UIBarButtonItemPtr &addButton() const { return m_addButton; }
  const UIBarButtonItemPtr &cancelButton() const { return m_cancelButton; }

  void loadView() override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  void layoutMetadata();
  void updateImage(const UIImagePtr &image);
  void didTapAdd();
  void didTapCancel();
  void addMaterialToCourse();
  void addMaterialToTeacherMaterials();
  // Set while an add runs: a second tap sends nothing.
  bool isAdding() const { return m_adding; }

private:
  std::shared_ptr<EDStoreLinkViewController> me();
  void setupNavigationbar();
  void requestImage();
  // Closes the link flow; `then` runs once it has gone.
  void dismissFlow(std::function<void()> then = nullptr);

  LMRURLPreviewPtr m_previewUrl;
  UIViewPtr m_metadataWrapper;
  UIImageViewPtr m_storeImage;
  UILabelPtr m_navigationTitle, m_storeAuthor, m_emptyDescription;
  UITextViewPtr m_descriptionTextView;
  CALayerPtr m_separator;
  UIBarButtonItemPtr m_addButton, m_cancelButton;
  bool m_imageRequested = false;
  bool m_adding = false;
};
