#pragma once
// STAND-IN, to be removed: the in-house kit's generic book covers are not on main yet. These carry
// the same names and behaviour (only their size, style and colour choice), so the callers switch to
// the kit's header without other change once they land.

#include "CoreGraphics/CGImage.h"

#include <QString>

namespace ED::kitshim {

// A generic book cover of that many pixels: style 1 leather, 2 paperboard; colour 0...7 (red, light
// brown, dark brown, green, light blue, dark blue, purple, grey). The stand-in fills the cover with
// its colour, a little darker for leather.
CGImageRef QVGenericBookCoverCreateImage(const QString &title, const QString &author, float width, float height,
                                         int sizeClass, int style, int colorIndex);
// The same with style and colour taken from the identifier, so one identifier gives one cover.
CGImageRef QVGenericBookCoverCreateImageForIdentifier(const QString &title, const QString &author, float width,
                                                      float height, int sizeClass, const QString &identifier);

} // namespace ED::kitshim
