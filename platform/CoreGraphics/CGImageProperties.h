#pragma once
// Keys of image sources, destinations and image properties (dictionaries are QVariantMaps).

#include <QString>

inline const QString kCGImagePropertyPixelWidth = QStringLiteral("PixelWidth");
inline const QString kCGImagePropertyPixelHeight = QStringLiteral("PixelHeight");
inline const QString kCGImagePropertyOrientation = QStringLiteral("Orientation");
inline const QString kCGImagePropertyPNGDictionary = QStringLiteral("{PNG}");
inline const QString kCGImagePropertyPNGCompressionFilter = QStringLiteral("kCGImagePropertyPNGCompressionFilter");
// From a JPEG's APP13 (IPTC-NAA) block; present only when the block is well formed.
inline const QString kCGImagePropertyIPTCDictionary = QStringLiteral("{IPTC}");
inline const QString kCGImagePropertyIPTCFixtureIdentifier = QStringLiteral("FixtureIdentifier");

inline const QString kCGImageSourceShouldCache = QStringLiteral("kCGImageSourceShouldCache");
inline const QString kCGImageSourceCreateThumbnailFromImageIfAbsent =
    QStringLiteral("kCGImageSourceCreateThumbnailFromImageIfAbsent");
inline const QString kCGImageSourceCreateThumbnailFromImageAlways =
    QStringLiteral("kCGImageSourceCreateThumbnailFromImageAlways");
inline const QString kCGImageSourceThumbnailMaxPixelSize = QStringLiteral("kCGImageSourceThumbnailMaxPixelSize");
inline const QString kCGImageSourceCreateThumbnailWithTransform =
    QStringLiteral("kCGImageSourceCreateThumbnailWithTransform");

inline const QString kCGImageDestinationLossyCompressionQuality =
    QStringLiteral("kCGImageDestinationLossyCompressionQuality");

// Type identifiers of the formats read and written here.
inline const QString kUTTypeJPEG = QStringLiteral("public.jpeg");
inline const QString kUTTypePNG = QStringLiteral("public.png");
inline const QString kUTTypeGIF = QStringLiteral("com.compuserve.gif");
inline const QString kUTTypeBMP = QStringLiteral("com.microsoft.bmp");
inline const QString kUTTypeTIFF = QStringLiteral("public.tiff");
inline const QString kUTTypeICO = QStringLiteral("com.microsoft.ico");
