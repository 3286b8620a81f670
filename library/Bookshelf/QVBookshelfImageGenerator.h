#pragma once
// Renders and keeps the classic shelf art for up to four variants (portrait, landscape and a
// narrower width of each), one top-shelf renderer per variant. The renderer side is registered
// through setMaker by the code that provides it; until then make() logs once and answers nil, and
// callers draw no classic art.

#include "Bookshelf/QVBookshelfImageConfiguration.h"
#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIImage.h"

#include <functional>
#include <memory>
#include <vector>

class QVBookshelfImageGenerator;
using QVBookshelfImageGeneratorPtr = std::shared_ptr<QVBookshelfImageGenerator>;

class QVBookshelfImageGenerator {
public:
  // A new generator writing into the caches directory; nil while no maker is registered.
  static QVBookshelfImageGeneratorPtr make();
  using Maker = std::function<QVBookshelfImageGeneratorPtr()>;
  // An empty maker unregisters.
  static void setMaker(Maker maker);

  virtual ~QVBookshelfImageGenerator() = default;

  // Values handed to each renderer made afterwards.
  virtual void setNumberOfShelves(int count) = 0;
  virtual void setShelfHeight(CGFloat height) = 0;
  virtual void setConfiguration(const QVBookshelfImageConfigurationPtr &configuration) = 0;

  // Makes the renderer of that variant once; later calls for the same variant change nothing.
  // With synchronous writes the top picture is rendered and written before this returns.
  virtual void createWithSize(CGSize size, bool isPad, bool isPortrait, CGFloat scale, bool alternate) = 0;
  void createWithSize(CGSize size, bool isPad, bool isPortrait, CGFloat scale) {
    createWithSize(size, isPad, isPortrait, scale, false);
  }

  // One picture per shelf; empty while that renderer does not exist. The alternate ones fall back
  // to the normal renderer of the same orientation.
  virtual std::vector<UIImagePtr> portraitImageArray() = 0;
  virtual std::vector<UIImagePtr> landscapeImageArray() = 0;
  virtual std::vector<UIImagePtr> alternatePortraitImageArray() = 0;
  virtual std::vector<UIImagePtr> alternateLandscapeImageArray() = 0;
  // The top-shelf picture, with the same fallback.
  virtual UIImagePtr portraitTopShelfImage() = 0;
  virtual UIImagePtr landscapeTopShelfImage() = 0;
  virtual UIImagePtr alternatePortraitTopShelfImage() = 0;
  virtual UIImagePtr alternateLandscapeTopShelfImage() = 0;
};
