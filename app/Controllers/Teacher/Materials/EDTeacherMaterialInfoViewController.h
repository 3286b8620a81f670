#pragma once
// The facts of one material for a popover 320 points wide: name, author, a metadata table and the
// description (links and telephone numbers tappable, opened under the system's policy), with an
// Edit button for the owner when editing is allowed and the material is not from the store. Built
// once from the material as it stands when the view loads.

#include "Controllers/Courses/EDMetadataView.h"
#include "Shell/Views/EDLabel.h"
#include "Teacher/LMRMaterial.h"

#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIViewController.h"

#include <QStringList>
#include <QVariantMap>

#include <memory>

class EDTeacherMaterialInfoViewControllerDelegate {
public:
  virtual ~EDTeacherMaterialInfoViewControllerDelegate() = default;
  virtual void didTapEditButton(const LMRMaterialPtr &material) = 0;
};

class EDTeacherMaterialInfoViewController : public UIViewController, public UITextViewDelegate {
public:
  EDTeacherMaterialInfoViewController() = default;

  const LMRMaterialPtr &material() const { return m_material; }
  void setMaterial(const LMRMaterialPtr &material) { m_material = material; }
  std::weak_ptr<EDTeacherMaterialInfoViewControllerDelegate> delegate() const { return m_delegate; }
  void setDelegate(const std::weak_ptr<EDTeacherMaterialInfoViewControllerDelegate> &delegate) { m_delegate = delegate; }
  bool allowEdit() const { return m_allowEdit; }
  void setAllowEdit(bool allow);
  const QStringList &metadataTitles() const { return m_metadataTitles; }
  const QStringList &metadataFields() const { return m_metadataFields; }

  // Made on first use and kept.
  const UIScrollViewPtr &scrollView();
  const UILabelPtr &courseTitleLabel();
  const EDLabelPtr &instructorLabel();
  const UIViewPtr &topBorder();
  const UIViewPtr &bottomBorder();
  const EDMetadataViewPtr &metadataView();
  const UITextViewPtr &descriptionTextView();

  void loadView() override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;
  // Opens the link under the system's policy, an alert when it refuses; the text view opens nothing.
  bool shouldInteractWithURLInRange(const UITextViewPtr &textView, const NSURL &url, NSRange range) override;

  void setupNavigationbar();
  void setupMetadataView();
  void didTapEdit();
  static const QVariantMap &descriptionAttributes();

private:
  LMRMaterialPtr m_material;
  std::weak_ptr<EDTeacherMaterialInfoViewControllerDelegate> m_delegate;
  bool m_allowEdit = true;
  QStringList m_metadataTitles, m_metadataFields;
  UIScrollViewPtr m_scrollView;
  UILabelPtr m_courseTitleLabel;
  EDLabelPtr m_instructorLabel;
  UIViewPtr m_topBorder, m_bottomBorder;
  EDMetadataViewPtr m_metadataView;
  UITextViewPtr m_descriptionTextView;
};
