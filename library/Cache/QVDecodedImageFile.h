#pragma once
// Pictures from files that never change between launches (the application's own artwork), kept
// decoded in the caches folder. A later launch maps the pixels instead of inflating the PNG again:
// a full-screen launch picture is most of the start-up's own work otherwise. The pixels belong to
// the returned image alone and go when it goes.

#include "UIKit/UIImage.h"

#include <QString>

namespace QV {
// The picture at `path`, at the scale its name gives; nil when it cannot be read. Decodes as
// UIImage::imageWithContentsOfFile does the first time and leaves the decoded copy for the next.
UIImagePtr decodedImageWithContentsOfFile(const QString &path);
// Where the decoded copies are kept (for tests).
QString decodedImageFolder();
} // namespace QV
