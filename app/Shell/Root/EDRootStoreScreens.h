#pragma once
// The screens the store pages' script reaches, through the root: the store controller's way back
// to the library, the library's enrol flow, and the preview player over the root.

#include "Controllers/Store/EDStoreScreens.h"

class EDRootStoreScreens : public EDStoreScreens {
public:
  // Registers one for the store pages.
  static void install();

  void showLibrary(bool animated) override;
  void enrollInACourse() override;
  void presentPreviewPlayer(const NSURL &url) override;
};
