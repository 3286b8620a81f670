#include "QVPipelineJPEGDecoder.h"

#include "CoreMedia/CMJPEGDecoding.h"
#include "Foundation/NSException.h"
#include "Logging/QVLogger.h"
#include "UIKit/UIApplication.h"

#include <QFile>

#include <cstring>

namespace QV::detail {
namespace {

// Pool nodes: made on demand in chunks, recycled through the free list, never freed. Index 0 is
// "none".
struct PoolNode {
  std::shared_ptr<void> item;
  std::atomic<uint32_t> next{0};
};

class NodeArena {
public:
  static constexpr uint32_t kChunkSize = 256;
  static constexpr uint32_t kChunkCount = 16384;

  PoolNode &node(uint32_t index) {
    return m_chunks[index / kChunkSize].load(std::memory_order_acquire)[index % kChunkSize];
  }
  // 0 when every node is in use.
  uint32_t allocate() {
    const uint32_t index = m_next.fetch_add(1, std::memory_order_relaxed);
    const uint32_t chunk = index / kChunkSize;
    if (chunk >= kChunkCount) return 0;
    if (!m_chunks[chunk].load(std::memory_order_acquire)) {
      auto *fresh = new PoolNode[kChunkSize];
      PoolNode *expected = nullptr;
      if (!m_chunks[chunk].compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) delete[] fresh;
    }
    return index;
  }

private:
  std::atomic<uint32_t> m_next{1};
  std::atomic<PoolNode *> m_chunks[kChunkCount] = {};
};

NodeArena &arena() {
  static auto *nodes = new NodeArena; // lives as long as the process, like the nodes
  return *nodes;
}

// A lock-free stack of node indices. The head carries a change count beside the index, so a node
// that was popped and pushed again between another thread's read and its swap does not fool it.
class IndexStack {
public:
  void push(uint32_t index) {
    uint64_t head = m_head.load(std::memory_order_relaxed);
    for (;;) {
      arena().node(index).next.store(uint32_t(head), std::memory_order_relaxed);
      const uint64_t next = ((head >> 32) + 1) << 32 | index;
      if (m_head.compare_exchange_weak(head, next, std::memory_order_release, std::memory_order_relaxed)) return;
    }
  }
  uint32_t pop() {
    uint64_t head = m_head.load(std::memory_order_acquire);
    for (;;) {
      const uint32_t index = uint32_t(head);
      if (!index) return 0;
      const uint32_t following = arena().node(index).next.load(std::memory_order_relaxed);
      const uint64_t next = ((head >> 32) + 1) << 32 | following;
      if (m_head.compare_exchange_weak(head, next, std::memory_order_acq_rel, std::memory_order_acquire)) return index;
    }
  }

private:
  std::atomic<uint64_t> m_head{0};
};

IndexStack &freeNodes() {
  static auto *list = new IndexStack;
  return *list;
}

} // namespace

struct SurfacePool {
  SurfacePool() = default;
  SurfacePool(const SurfacePool &) = delete;
  SurfacePool &operator=(const SurfacePool &) = delete;
  ~SurfacePool() {
    while (pop()) {
    }
  }

  // An item that finds no node is dropped.
  void push(std::shared_ptr<void> item) {
    if (!item) return;
    uint32_t index = freeNodes().pop();
    if (!index) index = arena().allocate();
    if (!index) return;
    arena().node(index).item = std::move(item);
    m_count.fetch_add(1, std::memory_order_relaxed);
    m_stack.push(index);
  }
  std::shared_ptr<void> pop() {
    const uint32_t index = m_stack.pop();
    if (!index) return nullptr;
    auto item = std::move(arena().node(index).item);
    arena().node(index).item.reset();
    m_count.fetch_sub(1, std::memory_order_relaxed);
    freeNodes().push(index);
    return item;
  }
  template <typename T> std::shared_ptr<T> popAs() { return std::static_pointer_cast<T>(pop()); }
  int count() const { return m_count.load(std::memory_order_relaxed); }

private:
  IndexStack m_stack;
  std::atomic<int> m_count{0};
};

} // namespace QV::detail

using QV::detail::SurfacePool;

struct QVPipelineJPEGDecoder::BGRAState {
  BGRAState(QVariantMap surfaceProperties, uint32_t requestedCount)
      : properties(std::move(surfaceProperties)), requested(requestedCount) {}

  IOSurfaceRef create() {
    IOSurfaceRef surface = IOSurfaceCreate(properties);
    if (surface) count.fetch_add(1, std::memory_order_acq_rel);
    return surface;
  }
  bool remove() {
    if (!pool.pop()) return false;
    count.fetch_sub(1, std::memory_order_acq_rel);
    return true;
  }
  void fill() {
    while (count.load() < int32_t(requested)) {
      IOSurfaceRef surface = create();
      if (!surface) return;
      pool.push(surface);
    }
  }
  void trim() {
    while (count.load() > int32_t(requested) && remove()) {
    }
  }
  static void inBackground(const std::weak_ptr<BGRAState> &state, void (BGRAState::*work)()) {
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0), [state, work] {
      if (auto strong = state.lock()) (strong.get()->*work)();
    });
  }

  const QVariantMap properties;
  const uint32_t requested;
  std::atomic<int32_t> count{0};
  SurfacePool pool;
};

namespace {

uint32_t truncated(CGFloat value) { return value > 0 ? uint32_t(value) : 0; }
uint32_t roundUp16(uint32_t value) { return (value + 15) / 16 * 16; }

// A semaphore permit, given back once, at the latest when it goes out of scope.
class Permit {
public:
  Permit() = default;
  Permit(const Permit &) = delete;
  Permit &operator=(const Permit &) = delete;
  ~Permit() { release(); }
  void release() {
    if (m_held) dispatch_semaphore_signal(QVPipelineJPEGDecoder::_hardwareSemaphore());
    m_held = false;
  }

private:
  bool m_held = true;
};

} // namespace

std::shared_ptr<QVPipelineJPEGDecoder> QVPipelineJPEGDecoder::make(CGSize size, uint32_t cachedCount) {
  return std::make_shared<QVPipelineJPEGDecoder>(Token{}, size, cachedCount);
}

QVPipelineJPEGDecoder::QVPipelineJPEGDecoder(Token, CGSize size, uint32_t cachedCount)
    : m_imageSize(size),
      m_requestedImageCount(cachedCount), m_acceleratorOptions{{kIOSurfaceAcceleratorForceMaxSpeed, true}},
      m_420Pool(std::make_unique<SurfacePool>()), m_jpegPool(std::make_unique<SurfacePool>()) {
  const uint32_t width = truncated(size.width), height = truncated(size.height);
  const uint32_t bytesPerRow = 4 * roundUp16(width);
  m_bgraProperties = {{kIOSurfaceWidth, width},
                      {kIOSurfaceHeight, height},
                      {kIOSurfaceBytesPerRow, bytesPerRow},
                      {kIOSurfacePixelFormat, kIOSurfacePixelFormatBGRA},
                      {kIOSurfaceAllocSize, qulonglong(roundUp16(height)) * bytesPerRow},
                      {kIOSurfaceCacheMode, kIOMapWriteCombineCache},
                      {kIOSurfaceIsGlobal, true},
                      {kIOSurfaceOffset, 0},
                      {kIOSurfaceElementWidth, 1},
                      {kIOSurfaceElementHeight, 1},
                      {kIOSurfaceBytesPerElement, 4}};
  m_bgra = std::make_shared<BGRAState>(m_bgraProperties, cachedCount);
  BGRAState::inBackground(m_bgra, &BGRAState::fill);

  // The observer holds only the pools it trims, so it never keeps the decoder alive.
  auto center = NSNotificationCenter::defaultCenter();
  auto token =
      center->addObserverForName(UIApplicationDidReceiveMemoryWarningNotification, {}, NSNotificationDelivery(),
                                 [state = std::weak_ptr<BGRAState>(m_bgra)](const NSNotification &) {
                                   BGRAState::inBackground(state, &BGRAState::trim);
                                 });
  m_observerCleanup = [center, token] { center->removeObserver(token); };
}

QVPipelineJPEGDecoder::~QVPipelineJPEGDecoder() {
  if (m_observerCleanup) m_observerCleanup();
}

int32_t QVPipelineJPEGDecoder::currentBGRASurfaceCount() const { return m_bgra->count.load(); }
int QVPipelineJPEGDecoder::pooledBGRASurfaceCount() const { return m_bgra->pool.count(); }
int QVPipelineJPEGDecoder::pooled420SurfaceCount() const { return m_420Pool->count(); }
int QVPipelineJPEGDecoder::pooledJPEGSurfaceCount() const { return m_jpegPool->count(); }

void QVPipelineJPEGDecoder::_receivedMemoryWarning(const NSNotification &) {
  BGRAState::inBackground(m_bgra, &BGRAState::trim);
}

// Process-wide state.

SurfacePool &QVPipelineJPEGDecoder::_transferSessionPool() {
  static auto *pool = new SurfacePool;
  return *pool;
}

IOSurfaceAcceleratorRef QVPipelineJPEGDecoder::_createAccelerator() {
  IOSurfaceAcceleratorRef accelerator;
  const IOReturn result = IOSurfaceAcceleratorCreate({}, &accelerator);
  if (result != kIOReturnSuccess) QVLog("Could not create a surface accelerator: %d", result);
  return accelerator;
}

IOSurfaceAcceleratorRef QVPipelineJPEGDecoder::_getPooledSurfaceAccelerator() {
  auto accelerator = _transferSessionPool().popAs<IOSurfaceAccelerator>();
  return accelerator ? accelerator : _createAccelerator();
}

void QVPipelineJPEGDecoder::_poolSurfaceAccelerator(const IOSurfaceAcceleratorRef &accelerator) {
  _transferSessionPool().push(accelerator);
}

const dispatch_semaphore_t &QVPipelineJPEGDecoder::_hardwareSemaphore() {
  static const dispatch_semaphore_t semaphore = dispatch_semaphore_create(kHardwareDecodeCount);
  return semaphore;
}

const dispatch_queue_t &QVPipelineJPEGDecoder::_hardwareSemaphoreWaitQueue() {
  static const dispatch_queue_t queue =
      dispatch_queue_create("com.zelvar.QVPipelineJPEGDecoder.hardwareSemaphoreWaitQueue", DISPATCH_QUEUE_SERIAL);
  return queue;
}

// Pools.

IOSurfaceRef QVPipelineJPEGDecoder::_createBGRASurface() { return m_bgra->create(); }

IOSurfaceRef QVPipelineJPEGDecoder::_getPooledBGRASurface() {
  auto surface = m_bgra->pool.popAs<IOSurface>();
  return surface ? surface : _createBGRASurface();
}

void QVPipelineJPEGDecoder::_poolBGRASurface(const IOSurfaceRef &surface) { m_bgra->pool.push(surface); }
bool QVPipelineJPEGDecoder::_removeBGRASurface() { return m_bgra->remove(); }

IOSurfaceRef QVPipelineJPEGDecoder::_create420Surface() {
  return CMJPEGCreateOutputSurface(truncated(m_imageSize.width), truncated(m_imageSize.height), blockWidth(),
                                   blockHeight());
}

IOSurfaceRef QVPipelineJPEGDecoder::_getPooled420Surface() {
  auto surface = m_420Pool->popAs<IOSurface>();
  return surface ? surface : _create420Surface();
}

void QVPipelineJPEGDecoder::_pool420Surface(const IOSurfaceRef &surface) { m_420Pool->push(surface); }
bool QVPipelineJPEGDecoder::_remove420Surface() { return m_420Pool->pop() != nullptr; }

namespace {
IOSurfaceRef createJPEGSurface(uint32_t size) {
  return IOSurfaceCreate({{kIOSurfaceCacheMode, kIOMapWriteCombineCache},
                          {kIOSurfacePixelFormat, kIOSurfacePixelFormatJPEG},
                          {kIOSurfaceAllocSize, size},
                          {kIOSurfaceIsGlobal, true}});
}
} // namespace

IOSurfaceRef QVPipelineJPEGDecoder::_createJPEGSurface() { return createJPEGSurface(maxJPEGSize()); }

IOSurfaceRef QVPipelineJPEGDecoder::_getPooledJPEGSurfaceOfSize(uint32_t size) {
  uint32_t largest = m_maxJPEGSize.load();
  while (size > largest && !m_maxJPEGSize.compare_exchange_weak(largest, size)) {
  }
  // Smaller pooled surfaces are dropped as they come up; new ones are made large enough at once.
  for (;;) {
    IOSurfaceRef surface = m_jpegPool->popAs<IOSurface>();
    if (!surface) return createJPEGSurface(std::max(size, maxJPEGSize()));
    if (surface->allocSize() >= size) return surface;
  }
}

void QVPipelineJPEGDecoder::_poolJPEGSurface(const IOSurfaceRef &surface) { m_jpegPool->push(surface); }
bool QVPipelineJPEGDecoder::_removeJPEGSurface() { return m_jpegPool->pop() != nullptr; }

// Decoding.

void QVPipelineJPEGDecoder::_setBlockWidthAndHeightIfNecessaryFromData(const QByteArray &data) {
  if (blockWidth() != 0) return;
  const auto *bytes = reinterpret_cast<const uint8_t *>(data.constData());
  const qsizetype length = data.size();
  for (qsizetype i = 1; i < length; ++i) {
    if (bytes[i - 1] != 0xFF || (bytes[i] != 0xC0 && bytes[i] != 0xC2)) continue;
    // Offsets from the marker byte: 8 the number of components, 10 the first one's sampling.
    const qsizetype left = length - i;
    if (left < 9) return;
    uint32_t width = 8, height = 8;
    if (bytes[i + 8] != 1) {
      if (left < 11) return;
      switch (bytes[i + 10]) {
      case 0x11: break;
      case 0x21: width = 16; break;
      case 0x22: width = height = 16; break;
      case 0x41: width = 32; break;
      default: width = height = 32; break;
      }
    }
    uint64_t unset = 0;
    m_blockSize.compare_exchange_strong(unset, uint64_t(width) << 32 | height);
    return;
  }
}

int QVPipelineJPEGDecoder::_decodeJPEG(const QByteArray &data, const IOSurfaceRef &inputSurface,
                                       const IOSurfaceRef &outputSurface) {
  QVariantMap options{{kCMJPEGDecodeOptionHighSpeed, true},
                      {kCMJPEGDecodeOptionCacheInputSurface, QVariant::fromValue(inputSurface)}};
  static const QString driverConnection = CMJPEGCopyExportedOptionKey("kCMJPEGDecodeOptionUseDriverConnection");
  if (!driverConnection.isEmpty()) options.insert(driverConnection, true);
  const int result = CMJPEGDecodeToSurface(data, options, outputSurface);
  if (result != 0) QVLog("JPEG decode failed: %d", result);
  return result;
}

SurfaceBackedUIImagePtr QVPipelineJPEGDecoder::_newImageFrom420Surface(const IOSurfaceRef &surface) {
  IOSurfaceRef bgra = _getPooledBGRASurface();
  if (!bgra) {
    QVLog("Could not create a BGRA surface of %@", m_bgraProperties);
    return nullptr;
  }
  IOSurfaceAcceleratorRef accelerator = _getPooledSurfaceAccelerator();
  const IOReturn result = IOSurfaceAcceleratorTransferSurface(accelerator, surface, bgra, m_acceleratorOptions);
  _poolSurfaceAccelerator(accelerator);
  if (result != kIOReturnSuccess) {
    QVLog("Surface conversion failed: %d", result);
    return nullptr; // the BGRA surface goes with it
  }
  return std::make_shared<SurfaceBackedUIImage>(bgra, shared_from_this());
}

SurfaceBackedUIImagePtr QVPipelineJPEGDecoder::decodeWithSurfaces(const QByteArray &data, const IOSurfaceRef &input) {
  if (!input) return nullptr;
  IOSurfaceRef output = _getPooled420Surface();
  if (!output) return nullptr;
  if (_decodeJPEG(data, input, output) != 0) return nullptr; // neither surface goes back to its pool
  _poolJPEGSurface(input);
  SurfaceBackedUIImagePtr image = _newImageFrom420Surface(output);
  _pool420Surface(output);
  return image;
}

SurfaceBackedUIImagePtr QVPipelineJPEGDecoder::newImageFromJPEGData(const QByteArray &data) {
  // Empty data would make the decode read whatever an input surface last held.
  if (data.isEmpty()) return nullptr;
  _setBlockWidthAndHeightIfNecessaryFromData(data);
  return decodeWithSurfaces(data, _getPooledJPEGSurfaceOfSize(uint32_t(data.size())));
}

SurfaceBackedUIImagePtr QVPipelineJPEGDecoder::newImageFrom420Data(const QByteArray &data) {
  IOSurfaceRef surface = _getPooled420Surface();
  if (!surface) return nullptr;
  if (size_t(data.size()) > surface->allocSize()) {
    QVLog("420 data passed in is too long");
    _pool420Surface(surface);
    return nullptr;
  }
  IOSurfaceLock(surface, 0, nullptr);
  std::memcpy(surface->baseAddress(), data.constData(), size_t(data.size()));
  IOSurfaceUnlock(surface, 0, nullptr);
  SurfaceBackedUIImagePtr image = _newImageFrom420Surface(surface);
  _pool420Surface(surface);
  return image;
}

void QVPipelineJPEGDecoder::whenPermitted(dispatch_block_t work) {
  auto start = [work = std::move(work)] {
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), work);
  };
  if (dispatch_semaphore_wait(_hardwareSemaphore(), DISPATCH_TIME_NOW) == 0) {
    start();
    return;
  }
  dispatch_async(_hardwareSemaphoreWaitQueue(), [start] {
    dispatch_semaphore_wait(_hardwareSemaphore(), DISPATCH_TIME_FOREVER);
    start();
  });
}

void QVPipelineJPEGDecoder::decodeImageFromJPEGData(const QByteArray &data, const dispatch_queue_t &queue,
                                                    CompletionBlock block) {
  NSParameterAssert(queue != nullptr);
  _setBlockWidthAndHeightIfNecessaryFromData(data);
  whenPermitted([self = shared_from_this(), data, queue, block = std::move(block)] {
    Permit permit;
    SurfaceBackedUIImagePtr image = self->newImageFromJPEGData(data);
    permit.release();
    dispatch_async(queue, [block, image] {
      if (block) block(image);
    });
  });
}

void QVPipelineJPEGDecoder::decodeImageFromJPEGPath(const QString &path, const dispatch_queue_t &queue,
                                                    CompletionBlock block) {
  NSParameterAssert(queue != nullptr);
  whenPermitted([self = shared_from_this(), path, queue, block = std::move(block)] {
    Permit permit;
    const auto finish = [&](const SurfaceBackedUIImagePtr &image) {
      permit.release();
      dispatch_async(queue, [block, image] {
        if (block) block(image);
      });
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      QVLog("failure opening %@", path);
      return finish(nullptr);
    }
    const qint64 size = file.size();
    IOSurfaceRef input = size > 0 && size <= INT32_MAX ? self->_getPooledJPEGSurfaceOfSize(uint32_t(size)) : nullptr;
    if (!input) {
      QVLog("Could not read %@ (%lld bytes) into an input surface", path, size);
      return finish(nullptr);
    }
    IOSurfaceLock(input, 0, nullptr);
    auto *bytes = reinterpret_cast<char *>(input->baseAddress());
    const qint64 read = std::max<qint64>(file.read(bytes, qint64(input->allocSize())), 0);
    // Bytes of an earlier, longer JPEG must not trail this one.
    std::memset(bytes + read, 0, input->allocSize() - size_t(read));
    IOSurfaceUnlock(input, 0, nullptr);
    file.close();
    if (self->blockWidth() == 0) self->_setBlockWidthAndHeightIfNecessaryFromData(QByteArray::fromRawData(bytes, read));
    finish(self->decodeWithSurfaces(QByteArray(), input));
  });
}
