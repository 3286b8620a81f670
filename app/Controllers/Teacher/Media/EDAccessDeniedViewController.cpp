#include "Controllers/Teacher/Media/EDAccessDeniedViewController.h"

#include "Controllers/Teacher/Media/EDMediaPickerController.h"
#include "Shell/Controls/EDBackBarButtonItem.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"

#include "Foundation/NSLocalizedString.h"

namespace {
const QString EDAccessDenied_kBackAction = QStringLiteral("backButtonTapped:");
} // namespace

void EDAccessDeniedViewController::loadView() {
  auto page = EDAccessDeniedView::view(UIScreen::mainScreen()->bounds());
  page->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setView(page);
}

void EDAccessDeniedViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  navigationItem()->setTitle(NSLocalizedString(QStringLiteral("Photos")));
  const auto page = accessDeniedView();
  page->setTitle(NSLocalizedString(QStringLiteral("This app does not have access to your photos or videos.")));
  page->setMessage(NSLocalizedString(QStringLiteral("You can enable access in Privacy Settings.")));
}

void EDAccessDeniedViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  const auto picker = mediaPickerController();
  if (picker && picker->showBackButton())
    navigationItem()->setLeftBarButtonItem(std::make_shared<EDBackBarButtonItem>(
        NSLocalizedString(QStringLiteral("Back")), self(), EDAccessDenied_kBackAction));
}

void EDAccessDeniedViewController::backButtonTapped() {
  if (const auto picker = mediaPickerController()) picker->backFromScreen();
}

bool EDAccessDeniedViewController::performActionWithSenderForEvent(const QString &action,
                                                                   const UIActionTargetPtr &sender,
                                                                   const std::shared_ptr<UIEvent> &event) {
  if (action == EDAccessDenied_kBackAction) {
    backButtonTapped();
    return true;
  }
  return UIViewController::performActionWithSenderForEvent(action, sender, event);
}
