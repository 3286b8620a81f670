#pragma once
// Images of the kit: a bitmap with a scale (pixels per point) and an orientation, as read from the
// bundle, files or data, drawn into the current graphics context in points.

#include "UIAccessibility.h"
#include "UIGeometry.h"

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGImage.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSError.h"
#include "Foundation/NSObjCRuntime.h"

#include <QByteArray>
#include <QImage>
#include <QMetaType>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

enum UIImageOrientation : int {
  UIImageOrientationUp,
  UIImageOrientationDown,
  UIImageOrientationLeft,  // turned 90 degrees counter-clockwise to show
  UIImageOrientationRight, // turned 90 degrees clockwise to show
  UIImageOrientationUpMirrored,
  UIImageOrientationDownMirrored,
  UIImageOrientationLeftMirrored,
  UIImageOrientationRightMirrored,
};

enum UIImageResizingMode : int { UIImageResizingModeTile, UIImageResizingModeStretch };

// Template images are drawn as a mask in the tint colour of the view that shows them; automatic
// ones as the showing view decides (a system button's images are templates).
enum UIImageRenderingMode : int {
  UIImageRenderingModeAutomatic,
  UIImageRenderingModeAlwaysOriginal,
  UIImageRenderingModeAlwaysTemplate,
};

class UIImage;
using UIImagePtr = std::shared_ptr<UIImage>;

class UIImage : public UIAccessibility {
public:
  UIImage(CGImageRef image, CGFloat scale, UIImageOrientation orientation);

  // A picture of the main bundle's resources: "name", "name.png" or "name.jpg", preferring the
  // variant of the screen's scale ("name@2x.png") and of the device ("name~ipad.png"). Images are
  // kept once read. Null when there is none.
  static UIImagePtr imageNamed(const QString &name);
  static UIImagePtr imageNamed(const QString &name, const NSBundlePtr &bundle);
  // The scale comes from an "@2x"-style suffix of the file name, the orientation from EXIF.
  static UIImagePtr imageWithContentsOfFile(const QString &path);
  // PNG, JPEG, GIF, BMP, ICO (and TIFF where Qt's plugin is installed); null for anything else.
  static UIImagePtr imageWithData(const QByteArray &data, CGFloat scale = 1);
  static UIImagePtr imageWithCGImage(const CGImageRef &image, CGFloat scale = 1,
                                     UIImageOrientation orientation = UIImageOrientationUp);

  // Points, as shown (sides swapped for the turned orientations).
  CGSize size() const;
  CGFloat scale() const { return m_scale; }
  UIImageOrientation imageOrientation() const { return m_orientation; }
  const CGImageRef &CGImage() const { return m_image; }
  // The pixels as shown, with the orientation applied.
  QImage uprightImage() const;

  // The same picture drawn in nine parts: corners as they are, edges and centre stretched or tiled.
  UIImagePtr resizableImageWithCapInsets(const UIEdgeInsets &insets,
                                         UIImageResizingMode mode = UIImageResizingModeTile) const;
  // The older form: the column after the left cap and the row after the top cap stretch (a cap of
  // 0 stretches the whole side).
  UIImagePtr stretchableImageWithLeftCapWidth(NSInteger leftCapWidth, NSInteger topCapHeight) const;
  NSInteger leftCapWidth() const { return NSInteger(m_capInsets.left); }
  NSInteger topCapHeight() const { return NSInteger(m_capInsets.top); }
  UIEdgeInsets capInsets() const { return m_capInsets; }
  UIImageResizingMode resizingMode() const { return m_resizingMode; }

  // The same picture (and caps) with another rendering mode.
  UIImagePtr imageWithRenderingMode(UIImageRenderingMode mode) const;
  UIImageRenderingMode renderingMode() const { return m_renderingMode; }

  // Into the current graphics context, in its user space (top-left origin in image contexts).
  void drawAtPoint(CGPoint point) const;
  void drawAtPoint(CGPoint point, CGBlendMode blendMode, CGFloat alpha) const;
  void drawInRect(const CGRect &rect) const;
  void drawInRect(const CGRect &rect, CGBlendMode blendMode, CGFloat alpha) const;

private:
  void drawNinePart(QPainter &p, const QRectF &target, const QImage &pixels) const;

  CGImageRef m_image;
  CGFloat m_scale;
  UIImageOrientation m_orientation;
  UIEdgeInsets m_capInsets;
  UIImageResizingMode m_resizingMode = UIImageResizingModeTile;
  UIImageRenderingMode m_renderingMode = UIImageRenderingModeAutomatic;
  bool m_resizable = false;
  mutable std::once_flag m_uprightOnce;
  mutable QImage m_upright;
};

// The bitmap (orientation applied) as PNG or as JPEG of quality 0...1; empty when it cannot be
// encoded (the cause is logged).
QByteArray UIImagePNGRepresentation(const UIImagePtr &image);
QByteArray UIImageJPEGRepresentation(const UIImagePtr &image, CGFloat compressionQuality);

// Saves the picture as a JPEG in the device's saved-photos album (Media/DCIM/100APPLE under the data
// folder, as IMG_0001.JPG, IMG_0002.JPG, ...). `completion`, when given, is called once done with the
// image and the error (null on success).
void UIImageWriteToSavedPhotosAlbum(const UIImagePtr &image,
                                    const std::function<void(const UIImagePtr &, const NSErrorPtr &)> &completion = {});

// EXIF orientation (1...8) to the image orientation and back; anything unknown is up.
UIImageOrientation UIImageOrientationFromEXIF(int exif);
int UIImageOrientationToEXIF(UIImageOrientation orientation);

Q_DECLARE_METATYPE(UIImagePtr)
