#pragma once
// Core Text fonts are the kit's fonts: the same names, faces and metrics.

#include "UIKit/UIFont.h"

#include "CoreGraphics/CGAffineTransform.h"

#include <QString>

using CTFontRef = UIFontPtr;

// Null for a name the platform does not know. The matrix is not supported and must be null.
inline CTFontRef CTFontCreateWithName(const QString &name, CGFloat size, const CGAffineTransform *matrix) {
  (void)matrix;
  return UIFont::fontWithName(name, size);
}
inline CGFloat CTFontGetSize(const CTFontRef &font) { return font->pointSize(); }
inline CGFloat CTFontGetAscent(const CTFontRef &font) { return font->ascender(); }
// Positive, below the baseline.
inline CGFloat CTFontGetDescent(const CTFontRef &font) { return -font->descender(); }
inline CGFloat CTFontGetLeading(const CTFontRef &font) { return font->leading(); }
inline QString CTFontCopyPostScriptName(const CTFontRef &font) { return font->fontName(); }
inline QString CTFontCopyFamilyName(const CTFontRef &font) { return font->familyName(); }
