#pragma once
// Coordinated access to files that the cloud daemon may touch too. Coordinations of one path
// (after symbolic links are resolved) run one at a time, across threads; one thread may nest them.
// Writing for replacing hands the accessor a fresh file beside the item and, when the accessor
// wrote it, renames it over the item in one step, so readers see the old or the new file whole.

#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"

#include <functional>

enum NSFileCoordinatorReadingOptions : unsigned {
  NSFileCoordinatorReadingWithoutChanges = 1 << 0,
  NSFileCoordinatorReadingResolvesSymbolicLink = 1 << 1,
};

enum NSFileCoordinatorWritingOptions : unsigned {
  NSFileCoordinatorWritingForDeleting = 1 << 0,
  NSFileCoordinatorWritingForMoving = 1 << 1,
  NSFileCoordinatorWritingForMerging = 1 << 2,
  NSFileCoordinatorWritingForReplacing = 1 << 3,
};

class NSFileCoordinator {
public:
  // The presenter is accepted and not used: no presenters are told about changes here.
  explicit NSFileCoordinator(const void *presenter = nullptr) : m_presenter(presenter) {}

  using Accessor = std::function<void(const NSURL &newURL)>;
  // The accessor runs unless the URL is no file URL or a cloud item whose contents are still
  // downloading; then `error` says why.
  void coordinateReadingItemAtURL(const NSURL &url, unsigned options, NSErrorPtr *error, const Accessor &accessor);
  // With ForReplacing, an accessor that wrote the URL it was given replaces the item; when the
  // rename fails `error` says so.
  void coordinateWritingItemAtURL(const NSURL &url, unsigned options, NSErrorPtr *error, const Accessor &accessor);

private:
  const void *m_presenter;
};
