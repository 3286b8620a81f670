#pragma once
// HTML stored by the web services (descriptions, page bodies, biographies) as attributed text in
// the application's own fonts: the platform's importer reads the HTML, then the importer's fonts
// and character styles give way to a replacement set chosen by the caller, and list paragraphs get
// the editor's list tab stops.

#include "UIKit/NSAttributedString.h"

#include <QString>
#include <QVariantMap>

namespace LMR {

// The replacement set's key for the point size of bold runs; its value is its own name.
inline const QString kEDBoldStyle = QStringLiteral("kEDBoldStyle");

// Runs with a font take the set's font, or the bold system font of the "kEDBoldStyle" size (18
// without it) when the imported font is bold; italic runs take the set's obliqueness; runs with a
// background colour, strikethrough or underline take the set's value of it. Other attributes
// (links, text colours) stay as imported. Text that does not read as HTML gives an empty string.
NSMutableAttributedStringPtr attributedStringByConvertingHTML(const QString &html, const QVariantMap &replacements);

// Removes the attribute over the range, then adds the value over it.
void updateAttribute(NSMutableAttributedString &text, const QString &name, NSRange range, const QVariant &value);

} // namespace LMR
