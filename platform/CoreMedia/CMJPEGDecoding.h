#pragma once
// The media framework's JPEG decode into 4:2:0 surfaces, and the constructor of those surfaces.
// There is no decoding hardware here: the bytes are decoded in software and written in the
// layout the hardware gives (full-range luma plane, then interleaved Cb,Cr at half size), with
// rows and plane heights padded to the JPEG's block size.

#include "IOSurface/IOSurface.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <cstdint>

// Decode options: a boolean, and the surface holding (or receiving) the compressed bytes.
inline const QString kCMJPEGDecodeOptionHighSpeed = QStringLiteral("CMJPEGDecodeHighSpeed");
inline const QString kCMJPEGDecodeOptionCacheInputSurface = QStringLiteral("CMJPEGDecodeCacheInputSurface");

// Results of a decode besides 0.
inline constexpr int kCMJPEGDecodeErrorNoData = -17700;       // neither bytes nor an input surface
inline constexpr int kCMJPEGDecodeErrorBadData = -17701;      // not a JPEG that can be decoded
inline constexpr int kCMJPEGDecodeErrorSizeMismatch = -17702; // the picture's size is not the surface's
inline constexpr int kCMJPEGDecodeErrorBadSurface = -17703;   // no 4:2:0 output surface

// A 4:2:0 surface for pictures of width x height whose minimum coded unit is blockWidth x
// blockHeight pixels (a side of 0 counts as 16). Null for an empty size.
IOSurfaceRef CMJPEGCreateOutputSurface(uint32_t width, uint32_t height, uint32_t blockWidth, uint32_t blockHeight);

// Decodes `data` (or, when it is null, the bytes at the start of the input surface of the options)
// into `output`. 0 on success, else one of the errors above.
int CMJPEGDecodeToSurface(const QByteArray &data, const QVariantMap &options, const IOSurfaceRef &output);

// The key of an option the framework exports under the data symbol `symbol`; empty when it exports
// none (this framework exports no optional keys).
QString CMJPEGCopyExportedOptionKey(const char *symbol);
