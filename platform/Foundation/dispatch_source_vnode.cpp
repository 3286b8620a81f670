#include "dispatch_source_vnode.h"

#include <QtGlobal>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct dispatch_source_vnode_s : std::enable_shared_from_this<dispatch_source_vnode_s> {
  ~dispatch_source_vnode_s();
  void post(unsigned long bits);
  void deliver();
  void queueDeliveryLocked(std::unique_lock<std::mutex> &lock);

  int fd = -1;
  unsigned long mask = 0;
  dispatch_queue_t queue;
  int wd = -1, parentWd = -1;
  bool isDirectory = false;
  off_t lastSize = 0;

  std::mutex mutex;
  dispatch_block_t handler, cancelHandler;
  unsigned long pending = 0, data = 0;
  unsigned suspendCount = 1;
  bool cancelled = false, deliveryQueued = false;
};

namespace {

// Every watch asks for the same events, so that two sources on one inode (which inotify gives one
// watch) never narrow each other's.
constexpr std::uint32_t kWatchMask = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_CREATE | IN_DELETE |
                                     IN_MOVED_FROM | IN_MOVED_TO | IN_UNMOUNT;

// One inotify instance for the process and a thread that reads it.
class VnodeMonitor {
public:
  static VnodeMonitor &shared() {
    static auto *monitor = new VnodeMonitor; // lives as long as the process: its thread never ends
    return *monitor;
  }

  bool isOpen() const { return m_fd >= 0; }

  // The watch descriptor of `path` with `source` registered on it, or -1.
  int add(const std::string &path, dispatch_source_vnode_s *source, const std::weak_ptr<dispatch_source_vnode_s> &weak,
          bool asParent) {
    std::lock_guard lock(m_mutex);
    const int wd = inotify_add_watch(m_fd, path.c_str(), kWatchMask);
    if (wd < 0) return -1;
    m_watches[wd].push_back({source, weak, asParent});
    return wd;
  }

  void remove(int wd, const dispatch_source_vnode_s *source) {
    if (wd < 0) return;
    std::lock_guard lock(m_mutex);
    auto found = m_watches.find(wd);
    if (found == m_watches.end()) return;
    auto &users = found->second;
    std::erase_if(users, [source](const User &user) { return user.source == source; });
    if (users.empty()) {
      inotify_rm_watch(m_fd, wd);
      m_watches.erase(found);
    }
  }

private:
  struct User {
    const dispatch_source_vnode_s *source;
    std::weak_ptr<dispatch_source_vnode_s> weak;
    bool asParent; // watching a directory's parent, to see the directory removed
  };

  VnodeMonitor() {
    m_fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (m_fd < 0) {
      qWarning("dispatch vnode sources: inotify_init1 failed: %s", std::strerror(errno));
      return;
    }
    std::thread([this] { readLoop(); }).detach();
  }

  void readLoop() {
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, -1) < 0 && errno != EINTR) {
        qWarning("dispatch vnode sources: poll failed: %s", std::strerror(errno));
        return;
      }
      const ssize_t length = read(m_fd, buffer, sizeof buffer);
      if (length <= 0) continue;
      for (ssize_t offset = 0; offset < length;) {
        const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
        offset += sizeof(inotify_event) + event->len;
        dispatchEvent(*event);
      }
    }
  }

  void dispatchEvent(const inotify_event &event) {
    if (event.mask & IN_Q_OVERFLOW) {
      qWarning("dispatch vnode sources: kernel event queue overflowed; events were lost");
      return;
    }
    std::vector<std::pair<std::shared_ptr<dispatch_source_vnode_s>, bool>> targets;
    {
      std::lock_guard lock(m_mutex);
      auto found = m_watches.find(event.wd);
      if (found == m_watches.end()) return;
      for (const auto &user : found->second)
        if (auto source = user.weak.lock()) targets.emplace_back(std::move(source), user.asParent);
      if (event.mask & IN_IGNORED) m_watches.erase(found); // the kernel dropped the watch
    }
    for (const auto &[source, asParent] : targets) {
      const unsigned long bits = asParent ? parentBits(event, *source) : selfBits(event, *source);
      if (bits) source->post(bits);
    }
  }

  // An open descriptor keeps a removed inode from being released, so the kernel holds back its
  // delete-self event; a link count of 0 tells that it is gone.
  static bool isUnlinked(const dispatch_source_vnode_s &source) {
    struct stat st {};
    return fstat(source.fd, &st) == 0 && st.st_nlink == 0;
  }

  static unsigned long selfBits(const inotify_event &event, dispatch_source_vnode_s &source) {
    unsigned long bits = 0;
    if (event.mask & IN_DELETE_SELF) bits |= DISPATCH_VNODE_DELETE;
    if (event.mask & IN_ATTRIB) bits |= isUnlinked(source) ? DISPATCH_VNODE_DELETE : DISPATCH_VNODE_ATTRIB;
    if (event.mask & IN_MOVE_SELF) bits |= DISPATCH_VNODE_RENAME;
    if (event.mask & IN_UNMOUNT) bits |= DISPATCH_VNODE_REVOKE;
    if (event.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) bits |= DISPATCH_VNODE_WRITE;
    if (event.mask & IN_MODIFY) {
      bits |= DISPATCH_VNODE_WRITE;
      struct stat st {};
      if (fstat(source.fd, &st) == 0) {
        std::lock_guard lock(source.mutex);
        if (st.st_size > source.lastSize) bits |= DISPATCH_VNODE_EXTEND;
        source.lastSize = st.st_size;
      }
    }
    return bits;
  }

  static unsigned long parentBits(const inotify_event &event, dispatch_source_vnode_s &source) {
    if ((event.mask & IN_DELETE) && (event.mask & IN_ISDIR) && isUnlinked(source)) return DISPATCH_VNODE_DELETE;
    return 0;
  }

  int m_fd = -1;
  std::mutex m_mutex;
  std::map<int, std::vector<User>> m_watches;
};

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

} // namespace

dispatch_source_vnode_s::~dispatch_source_vnode_s() {
  auto &monitor = VnodeMonitor::shared();
  monitor.remove(wd, this);
  monitor.remove(parentWd, this);
}

void dispatch_source_vnode_s::queueDeliveryLocked(std::unique_lock<std::mutex> &) {
  if (cancelled || suspendCount > 0 || deliveryQueued || !pending) return;
  deliveryQueued = true;
  std::weak_ptr<dispatch_source_vnode_s> weak = weak_from_this();
  dispatch_async(queue, [weak] {
    if (auto self = weak.lock()) self->deliver();
  });
}

void dispatch_source_vnode_s::post(unsigned long bits) {
  std::unique_lock lock(mutex);
  bits &= mask;
  if (!bits || cancelled) return;
  pending |= bits;
  queueDeliveryLocked(lock);
}

void dispatch_source_vnode_s::deliver() {
  dispatch_block_t run;
  {
    std::lock_guard lock(mutex);
    deliveryQueued = false;
    if (cancelled || suspendCount > 0 || !pending) return;
    data = std::exchange(pending, 0);
    run = handler;
  }
  if (run) run();
}

dispatch_source_vnode_t dispatch_source_create(dispatch_source_type_vnode_t, std::uintptr_t handle, unsigned long mask,
                                               const dispatch_queue_t &queue) {
  auto &monitor = VnodeMonitor::shared();
  const int fd = int(handle);
  struct stat st {};
  if (!queue || !monitor.isOpen() || fstat(fd, &st) != 0) return nullptr;
  auto source = std::make_shared<dispatch_source_vnode_s>();
  source->fd = fd;
  source->mask = mask;
  source->queue = queue;
  source->isDirectory = S_ISDIR(st.st_mode);
  source->lastSize = st.st_size;
  const std::string path = descriptorPath(fd);
  source->wd = monitor.add(path, source.get(), source, false);
  if (source->wd < 0) return nullptr;
  if (source->isDirectory && (mask & DISPATCH_VNODE_DELETE)) {
    // The removal of a directory shows only in its parent while the descriptor is open.
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length > 0) {
      std::string directory(target, std::size_t(length));
      const auto slash = directory.find_last_of('/');
      if (slash != std::string::npos && directory != "/")
        source->parentWd = monitor.add(slash == 0 ? "/" : directory.substr(0, slash), source.get(), source, true);
    }
  }
  return source;
}

void dispatch_source_set_event_handler(const dispatch_source_vnode_t &source, dispatch_block_t handler) {
  std::lock_guard lock(source->mutex);
  source->handler = std::move(handler);
}

void dispatch_source_set_cancel_handler(const dispatch_source_vnode_t &source, dispatch_block_t handler) {
  std::lock_guard lock(source->mutex);
  source->cancelHandler = std::move(handler);
}

void dispatch_source_cancel(const dispatch_source_vnode_t &source) {
  dispatch_block_t cancelHandler, handler;
  {
    std::lock_guard lock(source->mutex);
    if (source->cancelled) return;
    source->cancelled = true;
    cancelHandler = std::move(source->cancelHandler);
    handler = std::move(source->handler); // let go of what the handler holds (often the owner)
  }
  auto &monitor = VnodeMonitor::shared();
  monitor.remove(std::exchange(source->wd, -1), source.get());
  monitor.remove(std::exchange(source->parentWd, -1), source.get());
  // After any delivery already queued, which then finds the source cancelled.
  if (cancelHandler) dispatch_async(source->queue, std::move(cancelHandler));
}

long dispatch_source_testcancel(const dispatch_source_vnode_t &source) {
  std::lock_guard lock(source->mutex);
  return source->cancelled ? 1 : 0;
}

unsigned long dispatch_source_get_data(const dispatch_source_vnode_t &source) {
  std::lock_guard lock(source->mutex);
  return source->data;
}

unsigned long dispatch_source_get_mask(const dispatch_source_vnode_t &source) { return source->mask; }

std::uintptr_t dispatch_source_get_handle(const dispatch_source_vnode_t &source) { return std::uintptr_t(source->fd); }

void dispatch_suspend(const dispatch_source_vnode_t &source) {
  std::lock_guard lock(source->mutex);
  ++source->suspendCount;
}

void dispatch_resume(const dispatch_source_vnode_t &source) {
  std::unique_lock lock(source->mutex);
  if (source->suspendCount == 0) {
    qWarning("dispatch_resume: source was not suspended");
    return;
  }
  if (--source->suspendCount == 0) source->queueDeliveryLocked(lock);
}
