#pragma once
// The page host as a factory makes it for a web page: its script interface is a new one of the
// running client controller (the framework's own without one).

#include "StoreUI/KUStorePage.h"
#include "StoreUI/KUWebPageViewController.h"

class KUWebViewController : public KUWebPageViewController, public KUStorePageContent {
public:
  KUWebViewController();

  void showStorePage(const KUStorePagePtr &page) override;
  void setStoreLinkHandler(KUStorePageContent::StoreLinkHandler handler) override {
    KUWebPageViewController::setStoreLinkHandler(std::move(handler));
  }
  void setPageFailureHandler(std::function<void()> handler) override {
    KUWebPageViewController::setScriptFailureHandler(std::move(handler));
  }
};
