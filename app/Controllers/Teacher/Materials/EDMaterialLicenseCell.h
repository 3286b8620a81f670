#pragma once
// A row of the licence chooser: the licence's name with its symbol underneath (or the name alone,
// centred), a check mark at the left when it is the chosen licence, and an info button at the
// right that tells the delegate.

#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"

#include <memory>

class EDMaterialLicenseCell;
using EDMaterialLicenseCellPtr = std::shared_ptr<EDMaterialLicenseCell>;

class EDMaterialLicenseCellDelegate {
public:
  virtual ~EDMaterialLicenseCellDelegate() = default;
  virtual void didTapLicenseInfoButton(const EDMaterialLicenseCellPtr &cell) = 0;
};

class EDMaterialLicenseCell : public UITableViewCell {
public:
  static inline const QString kReuseIdentifier = QStringLiteral("LicenseCell");

  explicit EDMaterialLicenseCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                                 QString reuseIdentifier = kReuseIdentifier);

  // Each made and added on first use.
  const UILabelPtr &licenseTitle() const;
  const UILabelPtr &licenseSymbol() const;
  const UIImageViewPtr &selectionImage() const;
  const UIButtonPtr &infoButton() const;

  bool isSelected() const { return m_isSelected; }
  void setIsSelected(bool selected) { m_isSelected = selected; }
  std::shared_ptr<EDMaterialLicenseCellDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDMaterialLicenseCellDelegate> &delegate) { m_delegate = delegate; }

  // The symbol label exists and shows something.
  bool hasSymbol() const { return m_licenseSymbol && !m_licenseSymbol->text().isEmpty(); }
  void infoTapped();

  void layoutSubviews() override;

private:
  EDMaterialLicenseCellPtr self() const {
    return std::static_pointer_cast<EDMaterialLicenseCell>(std::const_pointer_cast<UIResponder>(shared_from_this()));
  }

  mutable UILabelPtr m_licenseTitle;
  mutable UILabelPtr m_licenseSymbol;
  mutable UIImageViewPtr m_selectionImage;
  mutable UIButtonPtr m_infoButton;
  bool m_isSelected = false;
  std::weak_ptr<EDMaterialLicenseCellDelegate> m_delegate;
};
