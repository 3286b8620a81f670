#pragma once
// Attribute names of Core Text strings. They are the kit's names, so one attributed string serves
// both: fonts are CTFontRef (UIFontPtr), colours CGColorRef or UIColorPtr, paragraph styles
// NSParagraphStylePtr.

#include "UIKit/NSAttributedString.h"
#include "UIKit/NSParagraphStyle.h"

#include <QString>

#include <vector>

inline const QString kCTFontAttributeName = NSFontAttributeName;
inline const QString kCTForegroundColorAttributeName = NSForegroundColorAttributeName;
inline const QString kCTParagraphStyleAttributeName = NSParagraphStyleAttributeName;
inline const QString kCTUnderlineStyleAttributeName = NSUnderlineStyleAttributeName;
// True: the text takes the context's fill colour (text without a colour does so anyway).
inline const QString kCTForegroundColorFromContextAttributeName = QStringLiteral("CTForegroundColorFromContext");

enum CTParagraphStyleSpecifier : int {
  kCTParagraphStyleSpecifierAlignment = 0,
  kCTParagraphStyleSpecifierFirstLineHeadIndent = 1,
  kCTParagraphStyleSpecifierHeadIndent = 2,
  kCTParagraphStyleSpecifierTailIndent = 3,
  kCTParagraphStyleSpecifierLineBreakMode = 6,
  kCTParagraphStyleSpecifierLineHeightMultiple = 7,
  kCTParagraphStyleSpecifierMaximumLineHeight = 8,
  kCTParagraphStyleSpecifierMinimumLineHeight = 9,
  kCTParagraphStyleSpecifierParagraphSpacing = 11,
  kCTParagraphStyleSpecifierBaseWritingDirection = 13,
};

// Core Text numbers its alignments apart from the kit.
enum CTTextAlignment : int {
  kCTTextAlignmentLeft = 0,
  kCTTextAlignmentRight = 1,
  kCTTextAlignmentCenter = 2,
  kCTTextAlignmentJustified = 3,
  kCTTextAlignmentNatural = 4,
};

struct CTParagraphStyleSetting {
  CTParagraphStyleSpecifier spec;
  CGFloat value; // alignments, modes and directions by their numbers
};

using CTParagraphStyleRef = NSParagraphStylePtr;

inline CTParagraphStyleRef CTParagraphStyleCreate(const std::vector<CTParagraphStyleSetting> &settings) {
  auto style = std::make_shared<NSMutableParagraphStyle>();
  for (const CTParagraphStyleSetting &s : settings) {
    switch (s.spec) {
    case kCTParagraphStyleSpecifierAlignment: {
      static const NSTextAlignment kit[] = {NSTextAlignmentLeft, NSTextAlignmentRight, NSTextAlignmentCenter,
                                            NSTextAlignmentJustified, NSTextAlignmentNatural};
      const int a = int(s.value);
      style->setAlignment(a >= 0 && a <= 4 ? kit[a] : NSTextAlignmentNatural);
      break;
    }
    case kCTParagraphStyleSpecifierFirstLineHeadIndent: style->setFirstLineHeadIndent(s.value); break;
    case kCTParagraphStyleSpecifierHeadIndent: style->setHeadIndent(s.value); break;
    case kCTParagraphStyleSpecifierTailIndent: style->setTailIndent(s.value); break;
    case kCTParagraphStyleSpecifierLineBreakMode: style->setLineBreakMode(NSLineBreakMode(int(s.value))); break;
    case kCTParagraphStyleSpecifierLineHeightMultiple: style->setLineHeightMultiple(s.value); break;
    case kCTParagraphStyleSpecifierMaximumLineHeight: style->setMaximumLineHeight(s.value); break;
    case kCTParagraphStyleSpecifierMinimumLineHeight: style->setMinimumLineHeight(s.value); break;
    case kCTParagraphStyleSpecifierParagraphSpacing: style->setParagraphSpacing(s.value); break;
    case kCTParagraphStyleSpecifierBaseWritingDirection:
      style->setBaseWritingDirection(NSWritingDirection(int(s.value)));
      break;
    }
  }
  return style;
}
