#include "Controllers/Discussions/EDDiscussionScreens.h"

#include "Runtime/QVRegisteredHook.h"
#include "UIKit/UINavigationController.h"

namespace {

using ListMaker = EDDiscussionsListViewControllerPtr(const EDCourseDataSourcePtr &,
                                                     const std::weak_ptr<EDDiscussionsListViewControllerDelegate> &);
using ComposePresenter = EDDiscussionComposeViewControllerPtr(const UIViewControllerPtr &,
                                                              const EDDiscussionComposeViewData &);

QVRegisteredHook<ListMaker> &EDDiscussionScreens_listHook() {
  static QVRegisteredHook<ListMaker> hook(
      QStringLiteral("Discussions: no discussions list registered; the posts screens show none"));
  return hook;
}
QVRegisteredHook<EDDiscussionDrilldownViewControllerPtr()> &EDDiscussionScreens_threadHook() {
  static QVRegisteredHook<EDDiscussionDrilldownViewControllerPtr()> hook(
      QStringLiteral("Discussions: no discussion screen registered; a selected discussion does not open"));
  return hook;
}
QVRegisteredHook<EDDiscussionTopLevelActionsCellPtr()> &EDDiscussionScreens_rowHook() {
  static QVRegisteredHook<EDDiscussionTopLevelActionsCellPtr()> hook(
      QStringLiteral("Discussions: no post discussions row registered; a post shows no discussions row"));
  return hook;
}
QVRegisteredHook<ComposePresenter> &EDDiscussionScreens_composeHook() {
  static QVRegisteredHook<ComposePresenter> hook(
      QStringLiteral("Discussions: no start-a-discussion form registered; starting a discussion does nothing"));
  return hook;
}

} // namespace

EDDiscussionsListViewControllerPtr
EDDiscussionScreens::makeDiscussionsList(const EDCourseDataSourcePtr &course,
                                         const std::weak_ptr<EDDiscussionsListViewControllerDelegate> &delegate) {
  const auto maker = EDDiscussionScreens_listHook().get();
  return maker ? maker(course, delegate) : nullptr;
}

EDDiscussionDrilldownViewControllerPtr EDDiscussionScreens::makeDiscussionThread() {
  const auto maker = EDDiscussionScreens_threadHook().get();
  return maker ? maker() : nullptr;
}

EDDiscussionTopLevelActionsCellPtr EDDiscussionScreens::makeTopLevelActionsCell() {
  const auto maker = EDDiscussionScreens_rowHook().get();
  return maker ? maker() : nullptr;
}

EDDiscussionComposeViewControllerPtr EDDiscussionScreens::presentCompose(const UIViewControllerPtr &presenter,
                                                                         const EDDiscussionComposeViewData &data) {
  const auto maker = EDDiscussionScreens_composeHook().get();
  return maker ? maker(presenter, data) : nullptr;
}

void EDDiscussionScreens::openDiscussion(const EDDiscussionPtr &discussion,
                                         const EDDiscussionDrilldownViewControllerPtr &thread,
                                         const std::shared_ptr<UINavigationController> &navigation,
                                         const CGRect &bounds) {
  if (!discussion || !thread) return;
  if (!discussion->isRead()) {
    discussion->setRead(true);
    discussion->saveChanges();
  }
  thread->setDiscussion(discussion);
  thread->view()->setFrame(bounds);
  if (navigation && navigation->topViewController() != thread) navigation->pushViewControllerAnimated(thread, true);
}

void EDDiscussionScreens::install() {
  EDDiscussionScreens_listHook().set(
      [](const EDCourseDataSourcePtr &course, const std::weak_ptr<EDDiscussionsListViewControllerDelegate> &delegate) {
        auto list = std::make_shared<EDDiscussionsListViewController>();
        list->setCourse(course);
        list->setDiscussionDelegate(delegate);
        return list;
      });
  EDDiscussionScreens_threadHook().set([] { return EDDiscussionDrilldownViewController::make(); });
  EDDiscussionScreens_rowHook().set(
      [] { return EDTableViewCell::make<EDDiscussionTopLevelActionsCell>(UITableViewCellStyleDefault, QString()); });
  EDDiscussionScreens_composeHook().set(
      [](const UIViewControllerPtr &presenter, const EDDiscussionComposeViewData &data) {
        return EDDiscussionComposeViewController::present(presenter, data);
      });
}
