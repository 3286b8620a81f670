#pragma once
// The footer of a subscribed course's materials list: one centred line in the key colour over an
// invisible full-width button that switches between all and downloaded items. It shows one of two
// titles by its selected state and flips the state on a tap; the list decides what it means.

#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <memory>

class EDMaterialTableFooter;
using EDMaterialTableFooterPtr = std::shared_ptr<EDMaterialTableFooter>;

class EDMaterialTableFooterDelegate {
public:
  virtual ~EDMaterialTableFooterDelegate() = default;
  virtual void materialFooterWasTapped(EDMaterialTableFooter *footer) = 0;
};

class EDMaterialTableFooter : public UIView {
public:
  static EDMaterialTableFooterPtr footerWithFrame(const CGRect &frame);
  explicit EDMaterialTableFooter(const CGRect &frame) : UIView(frame) {}

  std::shared_ptr<EDMaterialTableFooterDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDMaterialTableFooterDelegate> &delegate) { m_delegate = delegate; }
  bool selected() const { return m_selected; }
  void setSelected(bool selected);
  const QString &title() const { return m_title; }
  // Shown at once, whatever the state.
  void setTitle(const QString &title);
  const QString &selectedTitle() const { return m_selectedTitle; }
  void setSelectedTitle(const QString &title) { m_selectedTitle = title; }

  void tapped();
  const UILabelPtr &filterLabel() const { return m_filterLabel; }
  const UIButtonPtr &backingButton() const { return m_backingButton; }

  void layoutSubviews() override;

private:
  std::weak_ptr<EDMaterialTableFooterDelegate> m_delegate;
  bool m_selected = false;
  QString m_title, m_selectedTitle;
  UILabelPtr m_filterLabel;
  UIButtonPtr m_backingButton;
};
