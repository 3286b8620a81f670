#pragma once
// Every navigation controller lets its top screen say whether the keyboard may go when a text
// field resigns (the platform asks the presented controller, which a screen inside a navigation
// controller presented as a form sheet is not).

#include "UIKit/UINavigationController.h"

namespace ED {

// disablesAutomaticKeyboardDismissal of every navigation controller: its top screen's answer
// (the base answer while the stack is empty). Subclasses that override it keep their own answer.
bool disablesAutomaticKeyboardDismissal(const UINavigationController &navigationController);
// Makes every navigation controller answer as above. Once is enough; the launch and the
// application's base controllers call it.
void installDelegateAutomaticKeyboardDismissal();

} // namespace ED
