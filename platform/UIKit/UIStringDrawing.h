#pragma once
// Title attribute keys of bar items and segmented controls beside the attributed-string ones:
// the title shadow's colour (a UIColorPtr) and offset (a UIOffset). They are kept with the
// attributes; the bars and segments here draw their titles without a shadow.

#include "UIBarCommon.h"

#include <QMetaType>
#include <QString>

inline const QString UITextAttributeTextShadowColor = QStringLiteral("UITextAttributeTextShadowColor");
inline const QString UITextAttributeTextShadowOffset = QStringLiteral("UITextAttributeTextShadowOffset");

Q_DECLARE_METATYPE(UIOffset)
