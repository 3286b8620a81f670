#include "UITextInput.h"

#include <utility>

UITextRange::UITextRange(UITextPositionPtr start, UITextPositionPtr end)
    : m_start(std::move(start)), m_end(std::move(end)) {
  if (m_end->offset() < m_start->offset()) std::swap(m_start, m_end);
}

UITextRangePtr UITextRange::withRange(NSRange range) {
  return std::make_shared<UITextRange>(std::make_shared<UITextPosition>(range.location),
                                       std::make_shared<UITextPosition>(NSMaxRange(range)));
}
