#pragma once
// Positions and ranges of a text input: offsets into its text (UTF-16 units), made and compared
// through the input itself. Ranges run from the earlier position to the later one.

#include "Foundation/NSObjCRuntime.h"
#include "Foundation/NSRange.h"

#include <memory>

class UITextPosition {
public:
  explicit UITextPosition(NSUInteger offset) : m_offset(offset) {}
  NSUInteger offset() const { return m_offset; }

private:
  NSUInteger m_offset;
};
using UITextPositionPtr = std::shared_ptr<UITextPosition>;

class UITextRange {
public:
  UITextRange(UITextPositionPtr start, UITextPositionPtr end);
  const UITextPositionPtr &start() const { return m_start; }
  const UITextPositionPtr &end() const { return m_end; }
  bool isEmpty() const { return m_start->offset() == m_end->offset(); }
  NSRange range() const { return {m_start->offset(), m_end->offset() - m_start->offset()}; }
  static std::shared_ptr<UITextRange> withRange(NSRange range);

private:
  UITextPositionPtr m_start, m_end;
};
using UITextRangePtr = std::shared_ptr<UITextRange>;

enum UITextLayoutDirection : NSInteger {
  UITextLayoutDirectionRight = 2,
  UITextLayoutDirectionLeft = 3,
  UITextLayoutDirectionUp = 4,
  UITextLayoutDirectionDown = 5,
};
