#pragma once
// The picker's page when the photo library may not be read: a lock, why, and where to allow it.

#include "Shell/Views/EDAccessDeniedView.h"
#include "UIKit/UIViewController.h"

#include <memory>

class EDMediaPickerController;

class EDAccessDeniedViewController : public UIViewController {
public:
  EDAccessDeniedViewController() = default;

  std::shared_ptr<EDMediaPickerController> mediaPickerController() const { return m_picker.lock(); }
  void setMediaPickerController(const std::shared_ptr<EDMediaPickerController> &picker) { m_picker = picker; }
  EDAccessDeniedViewPtr accessDeniedView() { return std::dynamic_pointer_cast<EDAccessDeniedView>(view()); }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void backButtonTapped();
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  std::shared_ptr<EDAccessDeniedViewController> self() {
    return std::static_pointer_cast<EDAccessDeniedViewController>(shared_from_this());
  }

  std::weak_ptr<EDMediaPickerController> m_picker;
};
