#pragma once
// Pages come from teachers, posts and the store: the rich-text document lays nested tables out in
// time that doubles with each level, overflows its stack on deep nesting and overflows its sizes
// on huge lengths. Before it reads a page, the page is bounded in one pass: elements nest at most
// kMaximumDepth deep and tables at most kMaximumTableDepth, the tags of deeper ones left out so
// that their text becomes the innermost kept element's; lengths in attributes and CSS are clamped.

#include <QString>

namespace UIWebViewMarkupBounds {
inline constexpr int kMaximumDepth = 64;
inline constexpr int kMaximumTableDepth = 4;
// Pixels (and unitless numbers); other units in proportion.
inline constexpr double kMaximumLength = 10000;
} // namespace UIWebViewMarkupBounds

// The page with its nesting and lengths bounded; linear in the page's length.
QString UIWebViewBoundedMarkup(const QString &html);
