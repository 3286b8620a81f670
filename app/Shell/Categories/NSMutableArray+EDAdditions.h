#pragma once
// Moving one element of a list to another place.

#include "Foundation/NSObjCRuntime.h"

#include <utility>

namespace ED {
// Takes the element out of the source index and puts it in at the destination, counted after the
// removal. An index out of range leaves the list as it was.
template <class List> bool moveObjectFromSourceIndex(List &list, NSUInteger source, NSUInteger destination) {
  const auto count = static_cast<NSUInteger>(list.size());
  if (source >= count || destination >= count) return false;
  if (source == destination) return true;
  auto object = std::move(list[source]);
  list.erase(list.begin() + source);
  list.insert(list.begin() + destination, std::move(object));
  return true;
}
} // namespace ED
