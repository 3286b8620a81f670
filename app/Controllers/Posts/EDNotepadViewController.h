#pragma once
// The notepad's container controller: its view holds the notepad pane.

#include "UIKit/UIViewController.h"

class EDNotepadViewController : public UIViewController {};
