#pragma once
// What the posts screens ask of the discussion screens: the discussions list of a course (or of
// one post), the one thread screen they reuse, the post's discussions row, and the start-a-
// discussion form. install(), the Discussions folder's installer, registers the makers; until it
// has run, each call logs once and answers nil (present does nothing).

#include "Controllers/Discussions/EDDiscussionComposeViewController.h"
#include "Controllers/Discussions/EDDiscussionDrilldownViewController.h"
#include "Controllers/Discussions/EDDiscussionTopLevelActionsCell.h"
#include "Controllers/Discussions/EDDiscussionsListViewController.h"

#include <functional>

class UINavigationController;

class EDDiscussionScreens {
public:
  EDDiscussionScreens() = delete;

  // A list of the course's discussions, the delegate told of selections; not loaded yet.
  static EDDiscussionsListViewControllerPtr
  makeDiscussionsList(const EDCourseDataSourcePtr &course,
                      const std::weak_ptr<EDDiscussionsListViewControllerDelegate> &delegate);
  static EDDiscussionDrilldownViewControllerPtr makeDiscussionThread();
  static EDDiscussionTopLevelActionsCellPtr makeTopLevelActionsCell();
  static EDDiscussionComposeViewControllerPtr presentCompose(const UIViewControllerPtr &presenter,
                                                             const EDDiscussionComposeViewData &data);
  // What the posts container does with a selected discussion: marks it read (saving), shows it on
  // the thread screen sized to the container, and pushes the screen unless it is on top.
  static void openDiscussion(const EDDiscussionPtr &discussion, const EDDiscussionDrilldownViewControllerPtr &thread,
                             const std::shared_ptr<UINavigationController> &navigation, const CGRect &bounds);

  // The Discussions folder's installer (see EDScreenInstallers).
  static void install();
};
