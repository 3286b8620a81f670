#pragma once
// What the grid asks its owner: the cells, and the optional answers and notices of its delegate.

#include "UIKit/UIScrollView.h"

#include "Foundation/NSObjCRuntime.h"

#include <memory>
#include <optional>

class QVGridView;
class QVGridViewCell;

class QVGridViewDataSource {
public:
  virtual ~QVGridViewDataSource() = default;
  virtual int numberOfCellsInGridView(const std::shared_ptr<QVGridView> &gridView) = 0;
  // Never null for an index below the count.
  virtual std::shared_ptr<QVGridViewCell> cellForIndex(const std::shared_ptr<QVGridView> &gridView, int index) = 0;
  // A new cell, not yet configured, for the grid's pool: the grid keeps as many as its largest
  // screen shows from its first layout on, so that scrolling makes none. Null: cells are made
  // only as they come into view.
  virtual std::shared_ptr<QVGridViewCell> makeReusableCell(const std::shared_ptr<QVGridView> &) { return nullptr; }
};

// Optional answers are std::nullopt where the delegate does not implement them.
class QVGridViewDelegate : public UIScrollViewDelegate {
public:
  // Recorded, never sent: no delegate implements it.
  virtual bool respondsToWillDisplayCell() const { return false; }
  // The index to select instead (NSNotFound for none).
  virtual std::optional<int> willSelectItemAtIndex(const std::shared_ptr<QVGridView> &, int) { return std::nullopt; }
  virtual bool respondsToDidSelectItemAtIndex() const { return false; }
  virtual void didSelectItemAtIndex(const std::shared_ptr<QVGridView> &, int) {}
  virtual bool respondsToUpdateSelectedCell() const { return false; }
  virtual void updateSelectedCell(const std::shared_ptr<QVGridView> &, const std::shared_ptr<QVGridViewCell> &) {}
  virtual std::optional<bool> canDeleteCellAtIndex(const std::shared_ptr<QVGridView> &, int) { return std::nullopt; }
  virtual std::optional<bool> canMoveCellAtIndex(const std::shared_ptr<QVGridView> &, int) { return std::nullopt; }
  virtual bool respondsToMoveCell() const { return false; }
  virtual void moveCellAtIndex(const std::shared_ptr<QVGridView> &, int, int) {}
  virtual void willGrabCell(const std::shared_ptr<QVGridView> &, const std::shared_ptr<QVGridViewCell> &) {}
  virtual bool respondsToShouldDeleteItemAtIndex() const { return false; }
  virtual void shouldDeleteItemAtIndex(const std::shared_ptr<QVGridView> &, unsigned int) {}
  virtual std::optional<int> numberOfColumnsFor(const std::shared_ptr<QVGridView> &, int) { return std::nullopt; }
};
