#pragma once
// A ruled notebook background for the player's note views: horizontal rules in the blue note
// theme's colour at its text's line height, and a divider down the left margin. The rules follow
// scrolled content by at most one line period, so they can be redrawn once and only moved.

#include "AssetsEngine/Annotations/AEAnnotationTheme.h"
#include "AssetsEngine/Annotations/AENoteEditorController.h"

#include "UIKit/UIImageView.h"
#include "UIKit/UIView.h"

class EDAVNoteBackgroundView;
using EDAVNoteBackgroundViewPtr = std::shared_ptr<EDAVNoteBackgroundView>;

class EDAVNoteBackgroundView : public UIView {
public:
  static EDAVNoteBackgroundViewPtr make(const CGRect &frame = CGRectZero);
  explicit EDAVNoteBackgroundView(const CGRect &frame);

  const AEAnnotationThemePtr &theme() const { return m_theme; }
  CGFloat offset() const { return m_offset; }
  // The content's scroll offset; the rules move by its remainder of one line.
  void setOffset(CGFloat value);
  CGFloat inset() const { return m_inset; }
  void setInset(CGFloat inset);
  CGFloat leftMargin() const { return m_leftMargin; }
  // Takes effect at the next layout or offset change.
  void setLeftMargin(CGFloat margin) { m_leftMargin = margin; }
  bool showLines() const { return m_showLines; }
  void setShowLines(bool show);

  const AENoteLinesViewPtr &linesView() const { return m_linesView; }
  const UIImageViewPtr &dividerView() const { return m_dividerView; }
  CGFloat lineHeight() const { return m_linesView->lineHeight(); }

  void layoutSubviews() override;

private:
  void updateLines();

  AEAnnotationThemePtr m_theme;
  AENoteLinesViewPtr m_linesView;
  UIImageViewPtr m_dividerView;
  CGFloat m_offset = 0, m_inset = 0, m_leftMargin = 0;
  bool m_showLines = false;
};
