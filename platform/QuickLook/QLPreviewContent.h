#pragma once
// The previewers behind the preview controller. A file is told apart by its content, never by its
// name: a PDF by its header, a picture by what the image reader recognises, plain text by being
// valid UTF-8 without control bytes other than white space. Only files inside the application's
// data folder are read.

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSURL.h"
#include "UIKit/UIImage.h"

#include <QString>

enum class QLPreviewContentKind { None, PDF, Image, Text };

namespace QLPreviewContent {
// What the file's content is; None for a file that cannot be read, lies outside the data folder
// or is of no kind a previewer shows.
QLPreviewContentKind kindOfItemAtURL(const NSURL &url);
// The picture turned upright as its EXIF orientation says, scaled down (aspect kept) so that no side
// exceeds maxPixels; nil when it cannot be read.
UIImagePtr uprightImageAtURL(const NSURL &url, int maxPixels);
// The file's text (at most the first maxBytes, cut at a character boundary).
QString textAtURL(const NSURL &url, qint64 maxBytes);
// The pixel size a page of `points` drawn `width` points wide at `scale` gets, kept within
// maxPixels on each side and maxArea in all, aspect kept.
CGSize boundedPagePixels(const CGSize &points, CGFloat width, CGFloat scale, int maxPixels, qint64 maxArea);
} // namespace QLPreviewContent
