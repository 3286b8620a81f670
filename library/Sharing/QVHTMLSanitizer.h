#pragma once
// Markup from the store, made safe to show in mail and print documents: script, iframe, object,
// embed and form elements go with what they hold, as do event attributes (on…) and javascript:
// links; everything else is kept as parsed.

#include <QString>

namespace QV {
// The fragment (or document) sanitised, as HTML; empty for empty input.
QString sanitizedHTML(const QString &html);
} // namespace QV
