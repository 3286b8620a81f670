#pragma once
// The player of a store page's media preview: full-screen controls, every orientation on a
// tablet and all but upside-down on a phone.

#include "AVFoundation/MPMoviePlayerViewController.h"

class EDStoreAVPlayer : public MPMoviePlayerViewController {
public:
  using MPMoviePlayerViewController::MPMoviePlayerViewController;
  NSUInteger supportedInterfaceOrientations() const override;
  void viewDidLoad() override;
};
