#pragma once
// Additions to attributed strings: HTML imported as plain text that keeps only its links to hosts,
// and trimming that keeps attributes.

#include "Foundation/NSAttributedString.h"
#include "Foundation/NSCharacterSet.h"

#include <QString>
#include <QVariantMap>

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

} // namespace QV
