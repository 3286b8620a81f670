#include "Controllers/Store/EDStoreSearchViewController.h"

void EDStoreSearchViewController::viewDidLoad() {
  KUStorePageViewController::viewDidLoad();
  // Both read before either is set: here the bounds follow the frame.
  CGRect frame = view()->frame();
  CGRect bounds = view()->bounds();
  frame.size.height += 44;
  bounds.size.height += 44;
  view()->setFrame(frame);
  view()->setBounds(bounds);
}
