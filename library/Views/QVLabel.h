#pragma once
// A label whose text is drawn shifted by an offset; its fitting size grows by twice the offset.

#include "UIKit/UIBarCommon.h"
#include "UIKit/UILabel.h"

class QVLabel : public UILabel {
public:
  explicit QVLabel(const CGRect &frame = CGRectZero) : UILabel(frame) {}

  UIOffset offset() const { return m_offset; }
  // Does not redraw.
  void setOffset(const UIOffset &offset) { m_offset = offset; }

  void drawTextInRect(const CGRect &rect) override;
  CGSize sizeThatFits(const CGSize &size) const override;

private:
  UIOffset m_offset{};
};
