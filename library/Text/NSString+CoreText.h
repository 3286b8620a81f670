#pragma once
// The writing direction of a plain text, as one laid-out line would show it.

#include <QString>

namespace QV {

bool writingDirectionIsRTL(const QString &text);
// "rtl" or "ltr".
QString CSSWritingDirection(const QString &text);

} // namespace QV
