#include "Controllers/Teacher/EDTeacherPushedScreen.h"

#include "Controllers/Teacher/EDTeacherFormSheetConstants.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationItem.h"

namespace EDTeacherPushedScreen {

void prepareView(UIViewController &screen) {
  screen.setEdgesForExtendedLayout(UIRectEdgeNone);
  screen.view()->setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
}

void setTitleAndBackItem(const UIViewControllerPtr &screen, const QString &title, const QString &action) {
  const auto item = screen->navigationItem();
  item->setTitle(title);
  item->setLeftBarButtonItem(EDThemeNotebook::sharedTheme()->backButtonItemWithTitle(
      NSLocalizedString(QStringLiteral("Back")), std::static_pointer_cast<UIActionTarget>(screen), action));
}

UILabelPtr captionWithTitle(const QString &title) {
  const auto caption = EDTeacherFormSheetConstants::inputSectionLabelWithTitle(title);
  caption->setNumberOfLines(3);
  return caption;
}

} // namespace EDTeacherPushedScreen
