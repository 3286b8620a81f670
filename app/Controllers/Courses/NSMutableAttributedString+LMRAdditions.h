#pragma once
// HTML stored by the web services (descriptions, page bodies, biographies) as attributed text in
// the application's own fonts: the platform's importer reads the HTML, then the importer's fonts
// and character styles give way to a replacement set chosen by the caller, and list paragraphs get
// the editor's list tab stops.

#include "Foundation/NSURL.h"
#include "UIKit/NSAttributedString.h"

#include <QString>
#include <QVariantMap>

namespace LMR {

// The replacement set's key for the point size of bold runs; its value is its own name.
inline const QString kEDBoldStyle = QStringLiteral("kEDBoldStyle");

// Runs with a font take the set's font, or the bold system font of the "kEDBoldStyle" size (18
// without it) when the imported font is bold; italic runs take the set's obliqueness; runs with a
// background colour, strikethrough or underline take the set's value of it; a key the set lacks
// leaves that style as imported. Links of http, https and mailto stay (their text stays in any
// case), text colours stay as imported. Blank HTML gives empty text; HTML that reads as nothing
// gives its stripped text in the set's font.
NSMutableAttributedStringPtr attributedStringByConvertingHTML(const QString &html, const QVariantMap &replacements);

// The URL of a link attribute's value (an NSURL or its text); nil when it is neither.
NSURL linkURL(const QVariant &link);
// Links kept in stored and shown rich text: http, https and mailto, case ignored.
bool isKeptLink(const NSURL &url);

// Removes the attribute over the range, then adds the value over it.
void updateAttribute(NSMutableAttributedString &text, const QString &name, NSRange range, const QVariant &value);

} // namespace LMR
