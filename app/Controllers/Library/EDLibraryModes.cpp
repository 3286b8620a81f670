#include "Controllers/Library/EDLibraryModes.h"

#include "Controllers/Library/EDCourseCoverCache.h"
#include "Model/EDBaseCourse.h"

#include "Bookshelf/QVLibraryBooksViewController.h"

#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"

#include <cmath>

namespace EDLibraryModes {

NSPredicatePtr coursePredicate(const QString &searchText, bool editing) {
  if (!searchText.isEmpty())
    return NSPredicate::predicateWithFormat(
        QStringLiteral("hidden == %d AND (shortName CONTAINS[cd] %@ OR longName CONTAINS[cd] %@ OR "
                       "institutionName CONTAINS[cd] %@ OR category CONTAINS[cd] %@)"),
        0, searchText, searchText, searchText, searchText);
  if (editing) return NSPredicate::predicateWithFormat(QStringLiteral("hidden == %d AND enrollState != %d"), 0, 2);
  return NSPredicate::predicateWithFormat(QStringLiteral("hidden == %d"), 0);
}

CGFloat barsHeight(const UIViewController &controller) {
  CGFloat height = 0;
  if (const auto application = UIApplication::sharedApplication()) height += application->statusBarFrame().size.height;
  if (const auto navigation = controller.navigationController())
    if (const auto bar = navigation->navigationBar()) height += bar->frame().size.height;
  return height;
}

void keepContentInPlace(const std::shared_ptr<UIViewController> &controller,
                        std::function<UIScrollViewPtr()> scrollView, CGFloat extra,
                        const std::shared_ptr<UIViewControllerTransitionCoordinator> &coordinator) {
  if (!controller || !coordinator) return;
  const CGFloat before = barsHeight(*controller);
  // The block keeps the controller until it runs.
  coordinator->animateAlongsideTransitionCompletion(
      [controller, scrollView = std::move(scrollView), extra, before](const UIViewControllerTransitionCoordinatorContextPtr &) {
        const CGFloat after = barsHeight(*controller);
        CGFloat d = 0;
        if (before - after > 1.1920929e-7)
          d = before - after + extra;
        else if (after - before > 1.1920929e-7)
          d = -(after - before) - extra;
        const UIScrollViewPtr view = scrollView();
        if (std::fabs(d) <= 2.220446e-16 || !view) return;
        CGPoint offset = view->contentOffset();
        offset.y += d;
        view->setContentOffset(offset);
      },
      nullptr);
}

NSNotificationObserverToken observeStoredCovers(const std::shared_ptr<QVLibraryBooksViewController> &controller,
                                                std::function<void(const NSIndexPath &)> reload) {
  return NSNotificationCenter::defaultCenter()->addObserverForName(
      kEDCourseCoverCacheDidStoreCoverNotification, {}, NSNotificationDelivery(),
      [weak = std::weak_ptr<QVLibraryBooksViewController>(controller),
       reload = std::move(reload)](const NSNotification &notification) {
        const auto shown = weak.lock();
        const auto source = shown ? shown->dataSource() : nullptr;
        if (!source) return;
        const QString courseID = notification.object().valueObject().toString();
        for (const auto &object : source->allObjects()) {
          const auto course = std::dynamic_pointer_cast<EDBaseCourse>(object);
          if (!course || course->courseID() != courseID) continue;
          if (const auto path = source->indexPathForObject(object)) reload(*path);
          return;
        }
      });
}

} // namespace EDLibraryModes
