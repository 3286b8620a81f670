#pragma once
// A table header holding a centred search field between two hairlines.

#include "Views/QVSearchField.h"

class QVSearchTableHeader : public UIView {
public:
  explicit QVSearchTableHeader(const CGRect &frame = CGRectZero);

  QVSearchFieldPtr searchField() const { return m_searchField; }
  UIViewPtr topLineView() const { return m_topLineView; }
  UIViewPtr bottomLineView() const { return m_bottomLineView; }

  void layoutSubviews() override;
  void didMoveToSuperview() override;

private:
  void attachSubviews();

  QVSearchFieldPtr m_searchField;
  UIViewPtr m_topLineView, m_bottomLineView;
};
