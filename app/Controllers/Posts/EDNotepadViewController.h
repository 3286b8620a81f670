#pragma once
// The notepad's container controller: its view holds the notepad pane. The phone shows it upright
// only (as a modal screen); the tablet turns it with the study screen.

#include "Device/QVDevice.h"

#include "UIKit/UIViewController.h"

class EDNotepadViewController : public UIViewController {
public:
  NSUInteger supportedInterfaceOrientations() const override {
    return QVDeviceIsPhoneIdiom() ? UIInterfaceOrientationMaskPortrait : UIInterfaceOrientationMaskAll;
  }
};
