#pragma once
// The bookshelf art of one screen size, orientation and variant: one top-shelf picture and one
// picture per shelf, rendered once and cached as JPEG files in an output directory that later
// renderers read instead of drawing again.

#include "Bookshelf/QVBookshelfImageConfiguration.h"

#include "CoreGraphics/CGGeometry.h"
#include "CoreGraphics/CGImage.h"
#include "Foundation/NSOperation.h"
#include "UIKit/UIImage.h"

#include <QString>

#include <array>
#include <memory>
#include <utility>
#include <vector>

class QVTopShelf;
using QVTopShelfPtr = std::shared_ptr<QVTopShelf>;

class QVTopShelf {
public:
  static constexpr unsigned kMaximumShelves = 10;
  using Slots = std::array<CGImageRef, kMaximumShelves>;

  // A missing configuration means the standard one.
  QVTopShelf(CGSize size, CGFloat scale, CGFloat shelfHeight, unsigned numberOfShelves, bool isPad, bool isPortrait,
             bool isAlternate, bool useSynchronousWrites, const QString &outputDirectory,
             const std::shared_ptr<QVBookshelfImageConfiguration> &configuration);
  ~QVTopShelf();
  QVTopShelf(const QVTopShelf &) = delete;
  QVTopShelf &operator=(const QVTopShelf &) = delete;

  // Shared by every renderer, one write at a time; made on first use.
  static NSOperationQueuePtr writeQueue();

  // The top-shelf picture, read from the files or rendered on first use.
  UIImagePtr image();
  // One picture per loaded shelf, slot order after the rotation; empty when slot 0 stayed empty.
  std::vector<UIImagePtr> imageArray();
  void releaseImages();

  CGSize size() const { return m_size; }
  CGFloat scale() const { return m_scale; }
  CGFloat shelfHeight() const { return m_shelfHeight; }
  unsigned numberOfShelves() const { return m_numberOfShelves; }
  bool isPad() const { return m_isPad; }
  bool isPortrait() const { return m_isPortrait; }
  bool isAlternate() const { return m_isAlternate; }
  bool useSynchronousWrites() const { return m_useSynchronousWrites; }
  const QString &outputDirectory() const { return m_outputDirectory; }
  const std::shared_ptr<QVBookshelfImageConfiguration> &configuration() const { return m_configuration; }
  const Slots &shelves() const { return m_shelves; }

  // Null when the file cannot be read or decoded.
  static CGImageRef copyImageAtPath(const QString &path);

  // File names of a variant (type is a uniform type identifier: "png" for PNG, else "jpg").
  static QString _fileNameWithBaseName(const QString &baseName, bool isPad, bool isPortrait, CGFloat scale,
                                       const QString &type, bool alternate, bool modernUI);
  static QString _fileNameAtIndex(long index, bool isPad, bool isPortrait, CGFloat scale, const QString &type,
                                  bool alternate, bool modernUI);

  // Every shelf file and the top-shelf file of the current style are in the output directory.
  bool _testImagesExistIsPad(bool isPad, bool isPortrait, CGFloat scale, bool alternate) const;
  // Shelf files 0 ... N - 1 into the slots (missing or undecodable ones leave slots empty), rotated.
  void _loadImagesIsPad(bool isPad, bool isPortrait, CGFloat scale, bool alternate);
  // Deletes the variant's files, ignoring errors.
  void _removeImagesIsPad(bool isPad, bool isPortrait, CGFloat scale, bool alternate);
  // The last picture moves to slot 0, every other one a slot down; nothing for fewer than 2.
  static void _reorderShelves(Slots &shelves, unsigned count);
  static UIImagePtr _copyFromCGImage(const CGImageRef &image, CGFloat scale);
  void _createWithSize(CGSize size, CGFloat scale, bool isPad, bool isPortrait, bool isAlternate, bool imagesExist,
                       bool modernUI);

  // The shelf count drawn: 0 becomes 8 (pad) or 6 (phone); at most the number of slots.
  unsigned effectiveNumberOfShelves() const;

private:
  bool modernUI() const;
  void writeImage(const CGImageRef &image, const QString &fileName) const;
  // Every file written before this returns, several at once.
  void writeSideBySide(const std::vector<std::pair<CGImageRef, QString>> &files) const;
  void clearSlots();
  // Loads everything; false when a file was missing or could not be decoded.
  bool loadFromFiles();

  CGSize m_size;
  CGFloat m_scale;
  CGFloat m_shelfHeight;
  unsigned m_numberOfShelves;
  bool m_isPad;
  bool m_isPortrait;
  bool m_isAlternate;
  bool m_useSynchronousWrites;
  QString m_outputDirectory;
  std::shared_ptr<QVBookshelfImageConfiguration> m_configuration;
  Slots m_shelves;
  UIImagePtr m_image;
};
