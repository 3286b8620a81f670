#include "Controllers/Notebook/EDNotebookTabHelper.h"

#include "Controllers/Notebook/EDNotebookViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"

namespace {
const QString EDNotebookTabHelper_back = QStringLiteral("onBackButtonClick:");
} // namespace

UIBarButtonItemPtr EDNotebookTabHelper::backButtonItemWithTitle(const QString &title) {
  const auto owner = parent();
  auto theme = std::dynamic_pointer_cast<EDThemeNotebook>(owner ? owner->theme() : nullptr);
  if (!theme) theme = EDThemeNotebook::sharedTheme();
  return theme->backButtonItemWithTitle(title, shared_from_this(), EDNotebookTabHelper_back);
}

void EDNotebookTabHelper::onBackButtonClick(const UIActionTargetPtr &) {
  if (const auto navigation = navController()) navigation->popViewControllerAnimated(true);
}

bool EDNotebookTabHelper::performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                                          const std::shared_ptr<UIEvent> &event) {
  if (action == EDNotebookTabHelper_back) {
    onBackButtonClick(sender);
    return true;
  }
  return UIActionTarget::performActionWithSenderForEvent(action, sender, event);
}
