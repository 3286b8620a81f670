#pragma once
// Fonts of the kit. The platform's font names (Helvetica, Helvetica Neue and its weights, Georgia,
// Times New Roman, Arial, Courier, Menlo, Verdana, the system font) map onto fixed installed font
// files (Liberation, DejaVu), unhinted, so that every run measures text the same way. Sizes are in
// points, which are user-space units.

#include "CoreGraphics/CGGeometry.h"

#include <QFont>
#include <QMetaType>
#include <QString>

#include <memory>

class QPaintDevice;

class UIFont;
using UIFontPtr = std::shared_ptr<UIFont>;

class UIFont {
public:
  struct Face;
  UIFont(const Face &face, CGFloat pointSize);

  static UIFontPtr systemFontOfSize(CGFloat size);
  static UIFontPtr boldSystemFontOfSize(CGFloat size);
  static UIFontPtr italicSystemFontOfSize(CGFloat size);
  // Null for a name the platform does not know.
  static UIFontPtr fontWithName(const QString &name, CGFloat size);
  UIFontPtr fontWithSize(CGFloat size) const;

  const QString &fontName() const;
  const QString &familyName() const;
  CGFloat pointSize() const { return m_pointSize; }
  CGFloat ascender() const { return m_ascender; }
  // Below the baseline: negative.
  CGFloat descender() const { return m_descender; }
  CGFloat leading() const { return m_leading; }
  // ascender - descender + leading.
  CGFloat lineHeight() const { return m_ascender - m_descender + m_leading; }
  CGFloat capHeight() const { return m_capHeight; }
  CGFloat xHeight() const { return m_xHeight; }

  // The Qt font, sized for referenceDevice().
  const QFont &qFont() const { return m_font; }
  // 72 dots per inch: a point is one unit. Text is laid out for it.
  static const QPaintDevice *referenceDevice();

private:
  const Face &m_face;
  CGFloat m_pointSize;
  QFont m_font;
  CGFloat m_ascender = 0, m_descender = 0, m_leading = 0, m_capHeight = 0, m_xHeight = 0;
};

Q_DECLARE_METATYPE(UIFontPtr)
