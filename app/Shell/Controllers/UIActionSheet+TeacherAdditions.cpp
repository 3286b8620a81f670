#include "Shell/Controllers/UIActionSheet+TeacherAdditions.h"

namespace {

// The sheet as its own delegate (held weakly by the base, so no cycle), keeping its block.
class UIActionSheet_TeacherAdditions_BlockSheet : public UIActionSheet, public UIActionSheetDelegate {
public:
  UIActionSheet_TeacherAdditions_BlockSheet(const QString &title, const QString &cancelButtonTitle,
                                            const QString &destructiveButtonTitle,
                                            ED::ActionSheetSelectedIndexHandler handler)
      : UIActionSheet(title, std::weak_ptr<UIActionSheetDelegate>(), cancelButtonTitle, destructiveButtonTitle),
        m_handler(std::move(handler)) {}

  void clickedButtonAtIndex(const UIActionSheetPtr &actionSheet, NSInteger buttonIndex) override {
    // A copy: the block may drop the last reference to the sheet.
    if (const ED::ActionSheetSelectedIndexHandler handler = m_handler) handler(actionSheet, buttonIndex);
  }

private:
  ED::ActionSheetSelectedIndexHandler m_handler;
};

} // namespace

UIActionSheetPtr ED::actionSheetWithSelectedIndexHandler(const QString &title, ActionSheetSelectedIndexHandler handler,
                                                         const QString &cancelButtonTitle,
                                                         const QString &destructiveButtonTitle,
                                                         const QStringList &otherButtonTitles) {
  auto sheet = std::make_shared<UIActionSheet_TeacherAdditions_BlockSheet>(title, cancelButtonTitle,
                                                                           destructiveButtonTitle, std::move(handler));
  sheet->setDelegate(std::static_pointer_cast<UIActionSheetDelegate>(sheet));
  for (const QString &other : otherButtonTitles)
    sheet->addButtonWithTitle(other);
  return sheet;
}

UIActionSheetPtr ED::actionSheetWithOtherButtons(const QString &title,
                                                 const std::weak_ptr<UIActionSheetDelegate> &delegate,
                                                 const QString &cancelButtonTitle,
                                                 const QString &destructiveButtonTitle,
                                                 const QStringList &otherButtons) {
  auto sheet = std::make_shared<UIActionSheet>(title, delegate, cancelButtonTitle, destructiveButtonTitle);
  for (const QString &other : otherButtons)
    sheet->addButtonWithTitle(other);
  return sheet;
}
