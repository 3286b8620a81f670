#pragma once
// Courses synced side by side may share a sort order, so the shelf's order between them is the
// store's; tests that take pictures fix it, as a user's arrangement would.

#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSManagedObjectContext.h"
#include "Model/EDBaseCourse.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lumora::test {

// Distinct sort orders by course ID (then name): the first in that order stands last on the shelf.
inline ::testing::AssertionResult fixShelfOrder(const NSManagedObjectContextPtr &context) {
  auto request = NSFetchRequest::fetchRequestWithEntityName(QStringLiteral("EDBaseCourse"));
  NSErrorPtr error;
  auto all = context->executeFetchRequestOf<EDBaseCourse>(request, &error);
  std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) {
    return a->courseID() + a->longName() < b->courseID() + b->longName();
  });
  for (std::size_t i = 0; i < all.size(); ++i) all[i]->setSortOrder(all.size() - i);
  if (!context->save(&error)) return ::testing::AssertionFailure() << "the shelf order was not saved";
  return ::testing::AssertionSuccess();
}

} // namespace lumora::test
