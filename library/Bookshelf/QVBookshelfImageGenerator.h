#pragma once
// Renders and keeps the classic shelf art for up to four variants (portrait, landscape and a
// narrower width of each), one top-shelf renderer per variant, and writes its picture files. A
// maker registered through setMaker replaces the kit's own generator (tests).

#include "Bookshelf/QVBookshelfImageConfiguration.h"
#include "Bookshelf/QVTopShelf.h"
#include "CoreGraphics/CGGeometry.h"
#include "Files/QVUpgradeManager.h"
#include "UIKit/UIImage.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QVBookshelfImageGenerator;
using QVBookshelfImageGeneratorPtr = std::shared_ptr<QVBookshelfImageGenerator>;

class QVBookshelfImageGenerator {
public:
  // The registered maker's generator, else the kit's own.
  static QVBookshelfImageGeneratorPtr make();
  using Maker = std::function<QVBookshelfImageGeneratorPtr()>;
  // An empty maker unregisters.
  static void setMaker(Maker maker);

  // Writes into the caches directory; follows memory warnings.
  QVBookshelfImageGenerator();
  virtual ~QVBookshelfImageGenerator();
  QVBookshelfImageGenerator(const QVBookshelfImageGenerator &) = delete;
  QVBookshelfImageGenerator &operator=(const QVBookshelfImageGenerator &) = delete;

  // Values handed to each renderer made afterwards.
  virtual void setNumberOfShelves(int count) { m_numberOfShelves = count; }
  int numberOfShelves() const { return m_numberOfShelves; }
  virtual void setShelfHeight(CGFloat height) { m_shelfHeight = height; }
  CGFloat shelfHeight() const { return m_shelfHeight; }
  virtual void setConfiguration(const QVBookshelfImageConfigurationPtr &configuration) {
    m_configuration = configuration;
  }
  const QVBookshelfImageConfigurationPtr &configuration() const { return m_configuration; }
  const QString &outputDirectory() const { return m_outputDirectory; }
  void setOutputDirectory(const QString &directory) { m_outputDirectory = directory; }
  bool useSynchronousWrites() const { return m_useSynchronousWrites; }
  void setUseSynchronousWrites(bool synchronous) { m_useSynchronousWrites = synchronous; }

  // Makes the renderer of that variant once; later calls for the same variant change nothing.
  // With synchronous writes the top picture is rendered and written before this returns.
  virtual void createWithSize(CGSize size, bool isPad, bool isPortrait, CGFloat scale, bool alternate);
  void createWithSize(CGSize size, bool isPad, bool isPortrait, CGFloat scale) {
    createWithSize(size, isPad, isPortrait, scale, false);
  }

  // One picture per shelf; empty while that renderer does not exist. The alternate ones fall back
  // to the normal renderer of the same orientation.
  virtual std::vector<UIImagePtr> portraitImageArray();
  virtual std::vector<UIImagePtr> landscapeImageArray();
  virtual std::vector<UIImagePtr> alternatePortraitImageArray();
  virtual std::vector<UIImagePtr> alternateLandscapeImageArray();
  // The top-shelf picture, with the same fallback.
  virtual UIImagePtr portraitTopShelfImage();
  virtual UIImagePtr landscapeTopShelfImage();
  virtual UIImagePtr alternatePortraitTopShelfImage();
  virtual UIImagePtr alternateLandscapeTopShelfImage();

  enum Slot { PortraitSlot, AlternatePortraitSlot, LandscapeSlot, AlternateLandscapeSlot };
  const QVTopShelfPtr &renderer(Slot slot) const { return m_renderers[slot]; }

  // Drops the renderers' pictures unless writes are pending (they are read back from the files).
  void memoryWarning();

  // Writes the picture (JPEG quality 0.8, or PNG) atomically over a file at the path; false
  // without a picture, when a directory is at the path, or when encoding or writing fails.
  static bool writeCgImageRef(const CGImageRef &image, const QString &path, const QString &type);

private:
  QVTopShelfPtr rendererOrFallback(Slot slot, Slot fallback) const;

  std::array<QVTopShelfPtr, 4> m_renderers;
  QString m_outputDirectory;
  int m_numberOfShelves = 0;
  CGFloat m_shelfHeight = 0;
  bool m_useSynchronousWrites = false;
  QVBookshelfImageConfigurationPtr m_configuration;
};

// Renders the main screen's shelf pictures ahead of time, with synchronous writes.
class QVBookshelfImageGeneratorUpgradeTask : public QVUpgradeTask {
public:
  void startTask() override;
  // The generator of the last run (released at its end).
  const QVBookshelfImageGeneratorPtr &imageProducer() const { return m_imageProducer; }

private:
  QVBookshelfImageGeneratorPtr m_imageProducer;
};
