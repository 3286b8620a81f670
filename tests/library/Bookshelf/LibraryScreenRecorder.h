#pragma once
// Stands in for the library screen that shows the shelf and list modes: records what they tell it.

#include "Bookshelf/QVLibraryBooksViewController.h"

#include <functional>
#include <utility>
#include <vector>

namespace lumora::test {

class LibraryScreenRecorder : public QVLibraryBooksViewControllerDelegate {
public:
  void didSelectObject(const QVLibraryBooksViewControllerPtr &, const NSManagedObjectPtr &object) override {
    selected.push_back(object);
  }
  bool isObjectSelected(const QVLibraryBooksViewControllerPtr &, const NSManagedObjectPtr &) override { return false; }
  void wasSwiped(const QVLibraryBooksViewControllerPtr &, unsigned int direction) override {
    swipes.push_back(direction);
  }
  void searchTextDidChange(const QVLibraryBooksViewControllerPtr &, const QString &) override {}
  void didMoveItemAtIndexPathToIndexPath(const QVLibraryBooksViewControllerPtr &, const NSIndexPath &from,
                                         const NSIndexPath &to) override {
    moves.emplace_back(from, to);
    if (onMove) onMove(from, to);
  }

  std::vector<NSManagedObjectPtr> selected;
  std::vector<unsigned int> swipes;
  std::vector<std::pair<NSIndexPath, NSIndexPath>> moves;
  // What the screen does with a move: the real one reorders the store.
  std::function<void(const NSIndexPath &, const NSIndexPath &)> onMove;
};

} // namespace lumora::test
