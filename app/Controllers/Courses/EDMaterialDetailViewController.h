#pragma once
// The phone's screen for one material's info card: the card in a vertically scrolling view,
// pushed on the course's navigation stack. The presenter becomes the card's delegate.

#include "Controllers/Courses/EDMaterialInfoView.h"

#include "UIKit/UIButton.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIViewController.h"

#include <memory>

class EDMaterial;
class EDMaterialDetailView;
using EDMaterialDetailViewPtr = std::shared_ptr<EDMaterialDetailView>;

class EDMaterialDetailView : public UIView, public UIScrollViewDelegate {
public:
  explicit EDMaterialDetailView(const CGRect &frame) : UIView(frame) {}

  const EDMaterialInfoViewPtr &infoView();
  const UIScrollViewPtr &baseView();
  const UIViewPtr &headerView() const { return m_headerView; }
  // The previous header leaves its superview; whoever sets a header adds it.
  void setHeaderView(const UIViewPtr &header);
  std::shared_ptr<UIButton> doneButton() const { return m_doneButton.lock(); }
  void setDoneButton(const std::weak_ptr<UIButton> &button) { m_doneButton = button; }
  const std::shared_ptr<EDMaterial> &material() const { return m_material; }
  // Refills the card even for the same material.
  void setMaterial(const std::shared_ptr<EDMaterial> &material);

  void layoutSubviews() override;

private:
  EDMaterialInfoViewPtr m_infoView;
  UIScrollViewPtr m_baseView;
  UIViewPtr m_headerView;
  std::weak_ptr<UIButton> m_doneButton;
  std::shared_ptr<EDMaterial> m_material;
};

class EDMaterialDetailViewController : public UIViewController {
public:
  EDMaterialDetailViewController() = default;
  ~EDMaterialDetailViewController() override;

  const std::shared_ptr<EDMaterial> &material() const { return m_material; }
  void setMaterial(const std::shared_ptr<EDMaterial> &material);
  std::shared_ptr<EDMaterialInfoViewDelegate> detailDelegate() const { return m_detailDelegate.lock(); }
  // Becomes the card's delegate at once.
  void setDetailDelegate(const std::weak_ptr<EDMaterialInfoViewDelegate> &delegate);
  const EDMaterialDetailViewPtr &detailView();
  UIViewPtr nowPlayingButton();
  void layoutToolbarForOrientation(UIInterfaceOrientation orientation);
  void setDetailViewHeaderViewDoneButton(const UIViewPtr &header, const std::shared_ptr<UIButton> &done) {
    (void)header, (void)done;
  }

  void loadView() override;
  void viewDidLayoutSubviews() override;

private:
  std::shared_ptr<EDMaterial> m_material;
  std::weak_ptr<EDMaterialInfoViewDelegate> m_detailDelegate;
  EDMaterialDetailViewPtr m_detailView;
};
using EDMaterialDetailViewControllerPtr = std::shared_ptr<EDMaterialDetailViewController>;
