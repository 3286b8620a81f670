#pragma once
// The screens the store pages' script reaches, through the root: the store controller's way back
// to the library, the library's enrol flow, and the preview player over the root. The Store
// folder's installer registers one.

#include "Controllers/Store/EDStoreScreens.h"

class EDRootStoreScreens : public EDStoreScreens {
public:
  void showLibrary(bool animated) override;
  void enrollInACourse() override;
  void presentPreviewPlayer(const NSURL &url) override;
};
