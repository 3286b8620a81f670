#pragma once
// Line breaking of an attributed string: where a line starting at an index ends within a width,
// and the line of any range.

#include "CoreText/CTLine.h"

#include <memory>

class CTTypesetter;
using CTTypesetterRef = std::shared_ptr<const CTTypesetter>;

class CTTypesetter {
public:
  explicit CTTypesetter(const NSAttributedString &string)
      : source(std::make_shared<const NSAttributedString>(string)) {}
  std::shared_ptr<const NSAttributedString> source;
};

CTTypesetterRef CTTypesetterCreateWithAttributedString(const NSAttributedString &string);
// How many characters from `start` make a line no wider than `width`: broken after a word where
// one fits (else between characters), and never past a paragraph's end, whose terminator the line
// takes. At least one character while any is left.
NSInteger CTTypesetterSuggestLineBreak(const CTTypesetterRef &typesetter, NSInteger start, double width);
// The same, broken between characters (grapheme clusters).
NSInteger CTTypesetterSuggestClusterBreak(const CTTypesetterRef &typesetter, NSInteger start, double width);
// The line of the range (length 0: to the end).
CTLineRef CTTypesetterCreateLine(const CTTypesetterRef &typesetter, CFRange range);
