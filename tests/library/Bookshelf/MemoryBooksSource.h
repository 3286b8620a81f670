#pragma once
// An item source held in memory for the library's shelf and list tests: one section (or several,
// for the sectioned list), changes reported to the delegate as a live store would, and a count of
// the reloads asked of it.

#include "Bookshelf/QVLibraryBooksDataSource.h"

#include <algorithm>
#include <vector>

namespace lumora::test {

class MemoryBooksSource : public QVLibraryBooksDataSource {
public:
  explicit MemoryBooksSource(int count = 0) {
    for (int i = 0; i < count; ++i)
      items.push_back(std::make_shared<NSManagedObject>());
  }

  void reloadData() override {
    ++reloads;
    if (const auto d = delegate()) keyPath = d->sectionNameKeyPathForDataSource(shared_from_this());
  }
  NSUInteger sectionsCount() override { return 1; }
  QString currentSectionNameKeyPath() override { return keyPath; }
  NSUInteger numberOfObjectsInSection(int section) override { return section == 0 ? items.size() : 0; }
  std::vector<NSManagedObjectPtr> objectsInSection(int section) override {
    return section == 0 ? items : std::vector<NSManagedObjectPtr>{};
  }
  std::vector<NSManagedObjectPtr> allObjects() override { return items; }
  NSManagedObjectPtr objectAtIndexPath(const NSIndexPath &path) override {
    if (path.section() != 0 || path.row() < 0 || std::size_t(path.row()) >= items.size()) return nullptr;
    return items[std::size_t(path.row())];
  }
  std::optional<NSIndexPath> indexPathForObject(const NSManagedObjectPtr &object) override {
    const auto it = std::find(items.begin(), items.end(), object);
    if (it == items.end()) return std::nullopt;
    return NSIndexPath::indexPathForRow(it - items.begin(), 0);
  }

  // Changes, each in a batch of its own.
  NSManagedObjectPtr insert(int row, NSManagedObjectPtr object = nullptr) {
    if (!object) object = std::make_shared<NSManagedObject>();
    items.insert(items.begin() + row, object);
    batch([&] { sendDidChangeObject(object, std::nullopt, QVLibraryBooksChangeInsert, path(row)); });
    return object;
  }
  void remove(int row) {
    auto object = items[std::size_t(row)];
    items.erase(items.begin() + row);
    batch([&] { sendDidChangeObject(object, path(row), QVLibraryBooksChangeDelete, std::nullopt); });
  }
  void move(int from, int to) {
    auto object = items[std::size_t(from)];
    items.erase(items.begin() + from);
    items.insert(items.begin() + to, object);
    batch([&] { sendDidChangeObject(object, path(from), QVLibraryBooksChangeMove, path(to)); });
  }
  void update(int row) {
    batch([&] { sendDidChangeObject(items[std::size_t(row)], path(row), QVLibraryBooksChangeUpdate, path(row)); });
  }
  // A change of the given kind that names no row.
  void changeWithoutRow(int changeType) {
    batch([&] { sendDidChangeObject(nullptr, std::nullopt, changeType, std::nullopt); });
  }
  void changeSection(NSUInteger section, int changeType) {
    batch([&] { sendDidChangeSection(section, changeType); });
  }

  std::vector<NSManagedObjectPtr> items;
  int reloads = 0;
  QString keyPath;

private:
  static NSIndexPath path(int row) { return NSIndexPath::indexPathForRow(row, 0); }
  template <class F> void batch(F change) {
    sendWillChangeContent();
    change();
    sendDidChangeContent();
  }
};

} // namespace lumora::test
