#pragma once
// The document preview with one addition: for a downloaded file the previewers cannot show, a
// plain panel below the top 60 points with a centred message that tells how to hand the file on
// through the Share button.

#include "QuickLook/QLPreviewController.h"

#include "UIKit/UILabel.h"

#include <QVariantMap>

#include <memory>

class EDMaterialPreviewViewController : public QLPreviewController {
public:
  EDMaterialPreviewViewController() = default;

  // System font 18, an exact line height of 25, centred; made once.
  static const QVariantMap &titleAttributes();

  const QString &materialName() const { return m_materialName; }
  void setMaterialName(const QString &name);
  bool showUnsupportedView() const { return m_showUnsupportedView; }
  void setShowUnsupportedView(bool show);
  const UILabelPtr &descriptionText() const { return m_descriptionText; }
  void setDescriptionText(const UILabelPtr &label) { m_descriptionText = label; }
  const UIViewPtr &unsupportedBackgroundView() const { return m_unsupportedBackgroundView; }
  void setUnsupportedBackgroundView(const UIViewPtr &view) { m_unsupportedBackgroundView = view; }

  void reloadData() override;
  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void updateLayout();

private:
  QString m_materialName;
  bool m_showUnsupportedView = false;
  UILabelPtr m_descriptionText;
  UIViewPtr m_unsupportedBackgroundView;
};
using EDMaterialPreviewViewControllerPtr = std::shared_ptr<EDMaterialPreviewViewController>;
