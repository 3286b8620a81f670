#pragma once
// Vnode sources: kernel events of one file or directory, given as a descriptor (opened with
// O_EVTONLY is enough), delivered to the source's queue. Built over inotify: the descriptor names
// the inode, so a watched file that is renamed stays watched. Events that fall due while the handler
// runs or the source is suspended are merged into one delivery.

#include "dispatch.h"

#include <fcntl.h>

#include <cstdint>
#include <memory>

// A descriptor only for events (no reading or writing) and, with O_SYMLINK, on a symbolic link itself.
#ifndef O_EVTONLY
#define O_EVTONLY O_PATH
#endif
#ifndef O_SYMLINK
#define O_SYMLINK O_NOFOLLOW
#endif

enum : unsigned long {
  DISPATCH_VNODE_DELETE = 0x1, // unlinked (the last link), or a directory removed
  DISPATCH_VNODE_WRITE = 0x2,  // a file written, or a directory's entries changed
  DISPATCH_VNODE_EXTEND = 0x4, // a file grew
  DISPATCH_VNODE_ATTRIB = 0x8,
  DISPATCH_VNODE_LINK = 0x10,
  DISPATCH_VNODE_RENAME = 0x20,
  DISPATCH_VNODE_REVOKE = 0x40, // its file system went away
};

struct dispatch_source_vnode_s;
using dispatch_source_vnode_t = std::shared_ptr<dispatch_source_vnode_s>;

struct dispatch_source_type_vnode_t {};
inline constexpr dispatch_source_type_vnode_t DISPATCH_SOURCE_TYPE_VNODE{};

// A suspended source for the events in `mask` on descriptor `handle`; null when it cannot be watched.
// The source does not own the descriptor: close it in the cancel handler.
dispatch_source_vnode_t dispatch_source_create(dispatch_source_type_vnode_t type, std::uintptr_t handle,
                                               unsigned long mask, const dispatch_queue_t &queue);
void dispatch_source_set_event_handler(const dispatch_source_vnode_t &source, dispatch_block_t handler);
// Runs once on the source's queue after cancellation, when no event handler runs any more.
void dispatch_source_set_cancel_handler(const dispatch_source_vnode_t &source, dispatch_block_t handler);
void dispatch_source_cancel(const dispatch_source_vnode_t &source);
long dispatch_source_testcancel(const dispatch_source_vnode_t &source);
// In the event handler: the DISPATCH_VNODE_* bits of this delivery.
unsigned long dispatch_source_get_data(const dispatch_source_vnode_t &source);
unsigned long dispatch_source_get_mask(const dispatch_source_vnode_t &source);
std::uintptr_t dispatch_source_get_handle(const dispatch_source_vnode_t &source);
void dispatch_suspend(const dispatch_source_vnode_t &source);
void dispatch_resume(const dispatch_source_vnode_t &source);
