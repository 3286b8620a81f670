#pragma once
// The companion of the phone's Posts stack as the posts screens build it: the material detail
// pushed from an assignment, that detail's actions (open, download and open, delete from the
// device, the store, watched marks), and each screen the stack shows handed to the content
// container so it recomposes its bar.

#include "Controllers/Courses/EDMaterialInfoView.h"
#include "Controllers/Posts/EDPostsViewControllerHelper.h"

#include <memory>

class EDPostsPhoneHelper : public EDPostsViewControllerHelper, public EDMaterialInfoViewDelegate {
public:
  static std::shared_ptr<EDPostsPhoneHelper> make() { return std::make_shared<EDPostsPhoneHelper>(); }

  std::shared_ptr<EDCoursePostsDetailViewController> postsController() const { return m_postsController.lock(); }
  void setPostsController(const std::weak_ptr<EDCoursePostsDetailViewController> &controller) override {
    m_postsController = controller;
  }
  void presentInfoForMaterial(const std::shared_ptr<EDMaterial> &material) override;
  void willShowViewController(const UIViewControllerPtr &viewController, bool animated) override;

  // EDMaterialInfoViewDelegate.
  void didTapOnMaterial(const std::shared_ptr<EDMaterial> &material) override;
  bool materialInfoViewDeleteConfirmedMaterial(EDMaterialInfoView *view) override;
  void materialInfoViewWantsToGoToStoreNow(EDMaterialInfoView *view) override;
  void materialInfoViewMarkAsWatched(EDMaterialInfoView *view) override;
  void materialInfoViewMarkAsUnwatched(EDMaterialInfoView *view) override;

private:
  std::weak_ptr<EDCoursePostsDetailViewController> m_postsController;
};
