#pragma once
// Decodes JPEG images of one fixed size into surface-backed images, keeping pools of the three
// surfaces a decode needs (compressed input, 4:2:0 output, BGRA pixels) so that steady decoding
// allocates none. At most six decodes run at once in the process; a request that finds all six
// busy waits on one serial queue, so waiting requests go in arrival order and callers never block.
// Made with std::make_shared: images keep their decoder alive.

#include "Cache/SurfaceBackedUIImage.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"
#include "IOSurface/IOSurface.h"
#include "IOSurface/IOSurfaceAccelerator.h"
#include "Runtime/QVFactoryToken.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace QV::detail {
struct SurfacePool; // a lock-free last-in-first-out stack of surfaces or accelerators
}

class QVPipelineJPEGDecoder : public std::enable_shared_from_this<QVPipelineJPEGDecoder> {
  using Token = QVFactoryToken<QVPipelineJPEGDecoder>;

public:
  using CompletionBlock = std::function<void(const SurfaceBackedUIImagePtr &image)>;

  static constexpr uint32_t kInitialMaxJPEGSize = 102400;
  static constexpr long kHardwareDecodeCount = 6;

  // Fills the BGRA pool with `cachedCount` surfaces in the background.
  static std::shared_ptr<QVPipelineJPEGDecoder> make(CGSize size, uint32_t cachedCount);
  QVPipelineJPEGDecoder(Token, CGSize size, uint32_t cachedCount);
  ~QVPipelineJPEGDecoder();
  QVPipelineJPEGDecoder(const QVPipelineJPEGDecoder &) = delete;
  QVPipelineJPEGDecoder &operator=(const QVPipelineJPEGDecoder &) = delete;

  // The block gets the image, or null, on `queue` (required).
  void decodeImageFromJPEGData(const QByteArray &data, const dispatch_queue_t &queue, CompletionBlock block);
  void decodeImageFromJPEGPath(const QString &path, const dispatch_queue_t &queue, CompletionBlock block);
  // On the calling thread; null on failure.
  SurfaceBackedUIImagePtr newImageFromJPEGData(const QByteArray &data);
  // `data` in the layout of the decoder's 4:2:0 surfaces; null when it is longer than one.
  SurfaceBackedUIImagePtr newImageFrom420Data(const QByteArray &data);

  uint32_t maxJPEGSize() const { return m_maxJPEGSize.load(); }
  void setMaxJPEGSize(uint32_t size) { m_maxJPEGSize = size; }
  CGSize imageSize() const { return m_imageSize; }
  uint32_t requestedImageCount() const { return m_requestedImageCount; }
  // The minimum coded unit learnt from the first JPEG; 0 until then.
  uint32_t blockWidth() const { return uint32_t(m_blockSize.load() >> 32); }
  uint32_t blockHeight() const { return uint32_t(m_blockSize.load()); }
  int32_t currentBGRASurfaceCount() const;
  const QVariantMap &bgraSurfaceProperties() const { return m_bgraProperties; }

  void _setBlockWidthAndHeightIfNecessaryFromData(const QByteArray &data);
  int _decodeJPEG(const QByteArray &data, const IOSurfaceRef &inputSurface, const IOSurfaceRef &outputSurface);
  SurfaceBackedUIImagePtr _newImageFrom420Surface(const IOSurfaceRef &surface);
  void _receivedMemoryWarning(const NSNotification &notification);

  IOSurfaceRef _createBGRASurface();
  IOSurfaceRef _getPooledBGRASurface();
  void _poolBGRASurface(const IOSurfaceRef &surface);
  bool _removeBGRASurface();
  IOSurfaceRef _create420Surface();
  IOSurfaceRef _getPooled420Surface();
  void _pool420Surface(const IOSurfaceRef &surface);
  bool _remove420Surface();
  IOSurfaceRef _createJPEGSurface();
  IOSurfaceRef _getPooledJPEGSurfaceOfSize(uint32_t size);
  void _poolJPEGSurface(const IOSurfaceRef &surface);
  bool _removeJPEGSurface();

  static QV::detail::SurfacePool &_transferSessionPool();
  static IOSurfaceAcceleratorRef _createAccelerator();
  static IOSurfaceAcceleratorRef _getPooledSurfaceAccelerator();
  static void _poolSurfaceAccelerator(const IOSurfaceAcceleratorRef &accelerator);
  static const dispatch_semaphore_t &_hardwareSemaphore();
  static const dispatch_queue_t &_hardwareSemaphoreWaitQueue();

  // Tests: surfaces waiting in each pool.
  int pooledBGRASurfaceCount() const;
  int pooled420SurfaceCount() const;
  int pooledJPEGSurfaceCount() const;

private:
  struct BGRAState; // what background filling and trimming need, held weakly by them
  // Takes a permit (waiting on the wait queue when none is free), then runs `work` on the default
  // global queue; `work` gives the permit back.
  static void whenPermitted(dispatch_block_t work);
  SurfaceBackedUIImagePtr decodeWithSurfaces(const QByteArray &data, const IOSurfaceRef &input);

  const CGSize m_imageSize;
  const uint32_t m_requestedImageCount;
  QVariantMap m_acceleratorOptions;
  QVariantMap m_bgraProperties;
  std::shared_ptr<BGRAState> m_bgra;
  std::unique_ptr<QV::detail::SurfacePool> m_420Pool;
  std::unique_ptr<QV::detail::SurfacePool> m_jpegPool;
  std::atomic<uint64_t> m_blockSize{0}; // width in the high half
  std::atomic<uint32_t> m_maxJPEGSize{kInitialMaxJPEGSize};
  std::function<void()> m_observerCleanup;
};
using QVPipelineJPEGDecoderPtr = std::shared_ptr<QVPipelineJPEGDecoder>;
