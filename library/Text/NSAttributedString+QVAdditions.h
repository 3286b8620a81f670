#pragma once
// Additions to attributed strings: HTML imported as plain text that keeps only its links to hosts,
// trimming that keeps attributes, and measures remembered.

#include "Foundation/NSAttributedString.h"
#include "Foundation/NSCharacterSet.h"

#include "CoreGraphics/CGGeometry.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace QV {

// The HTML's text with every attribute removed except links whose URL has a host; given
// `attributes` then replace everything over the whole text (kept links included). Null for a null
// string or HTML that could not be imported.
NSAttributedStringPtr safeAttributedStringWithHTML(const QString &html,
                                                   const std::optional<QVariantMap> &attributes = std::nullopt);

// The substring without the set's characters at either end, attributes kept; empty when nothing is
// left.
NSAttributedStringPtr attributedStringByTrimmingCharactersInCharacterSet(const NSAttributedString &text,
                                                                         const NSCharacterSet &set);

// The size `measure` gives for the text in the box, measured once and remembered: lists measure
// the same texts again on every reload. Reused only for a text of equal characters and attributes
// (attribute objects compared as the same objects), the same box and the same `kind`, which names
// everything else the measure depends on (the options, a font, a line limit). Bounded; any thread.
CGSize rememberedMeasureOfText(const NSAttributedString &text, CGSize box, const QString &kind,
                               const std::function<CGSize()> &measure);

} // namespace QV
