#include "Controllers/Teacher/Posts/EDTeacherPostsScreens.h"

#include "Controllers/Posts/EDAssignmentWidgetDetail.h"
#include "Controllers/Teacher/Materials/EDAddMaterialsViewController.h"
#include "Controllers/Teacher/Posts/EDPostEditorViewController.h"
#include "Controllers/Teacher/Posts/EDPostReorderViewController.h"
#include "Controllers/Teacher/Posts/EDTeacherAssignmentMaterialView.h"
#include "Controllers/Teacher/Posts/EDTeacherPostsViewController.h"
#include "Network/LMRQXSession.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRMaterial.h"

namespace {
// The reorder screen's owner is the Posts tab; the screen keeps this bridge, which keeps the tab
// only weakly (the tab holds the screen).
class EDTeacherPostsScreens_reorderOwner : public EDPostReorderViewControllerDelegate {
public:
  explicit EDTeacherPostsScreens_reorderOwner(const EDTeacherPostsViewControllerPtr &tab) : m_tab(tab) {}
  void postReorderViewControllerDidSave(EDPostReorderViewController *) override {
    if (const auto tab = m_tab.lock()) tab->postReorderViewControllerDidSave();
  }
  void addActivityIndicatorWithTitle(const QString &title) override {
    if (const auto tab = m_tab.lock()) tab->addActivityIndicatorWithTitle(title);
  }
  void removeActivityIndicator() override {
    if (const auto tab = m_tab.lock()) tab->removeActivityIndicator();
  }

private:
  std::weak_ptr<EDTeacherPostsViewController> m_tab;
};
} // namespace

void EDTeacherPostsScreens::install() {
  // An assignment's Attach Material: the add-materials menu in its post-editor configuration, which
  // opens its screens from the editor and reports back to it.
  EDPostEditorViewController::setAddMaterialsMenuMaker(
      [](const EDPostEditorViewControllerPtr &editor, const CGRect &fromRect, const UIViewPtr &inView) -> UIViewControllerPtr {
        const auto menu = EDAddMaterialsViewController::initWithCourseConfiguration(2);
        menu->setPresenterViewController(editor);
        menu->setDelegate(std::static_pointer_cast<EDAddMaterialsViewControllerDelegate>(editor));
        menu->setPresentedFromRectInView(fromRect, inView);
        if (const auto course = LMRQXSession::currentCourse()) menu->setMaterials(course->materialsSortedByRank());
        return menu;
      });
  EDTeacherPostsViewController::setPostReorderMaker([](std::int32_t publishedState, bool allowReorder,
                                                       const EDTeacherPostsViewControllerPtr &tab,
                                                       const UIBarButtonItemPtr &done) -> UIViewControllerPtr {
    const auto screen = EDPostReorderViewController::initWithPublishedState(publishedState, allowReorder);
    screen->setDelegate(std::make_shared<EDTeacherPostsScreens_reorderOwner>(tab));
    screen->setDoneBarButtonItem(done);
    return screen;
  });
  EDAssignmentWidgetDetail::setTeacherMaterialViewMaker([](const EDAssignmentDataSourcePtr &assignment) -> UIViewPtr {
    return EDTeacherAssignmentMaterialView::makeWithAssignment(assignment);
  });
  // The tab's own Post (or Done) and Save Draft items for an open post; a new post's editor makes
  // its own bar.
  EDTeacherPostsViewController::setPostEditorMaker([](const std::shared_ptr<LMRPost> &post,
                                                      const EDTeacherPostsViewControllerPtr &tab,
                                                      const UIBarButtonItemPtr &postItem,
                                                      const UIBarButtonItemPtr &saveDraftItem) -> UIViewControllerPtr {
    auto editor = EDPostEditorViewController::make();
    editor->setDelegate(std::static_pointer_cast<EDPostEditorViewControllerDelegate>(tab));
    if (post) editor->setPost(post);
    if (postItem) editor->setPostBarButtonItem(postItem);
    if (saveDraftItem) editor->setSaveDraftBarButtonItem(saveDraftItem);
    return editor;
  });
}
