#pragma once
// What an empty notes list shows instead: for its note type, one block a kind of note, each a
// title with a sentence on how such notes come into being, stacked in the middle of a white view.
// The player's notes list uses it too, with 7 (audio) and 8 (video).

#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <memory>
#include <vector>

class EDNoNotesTextView;
using EDNoNotesTextViewPtr = std::shared_ptr<EDNoNotesTextView>;

class EDNoNotesTextView : public UIView {
public:
  using UIView::UIView;
  // The gap between title and sentence: 15 on the tablet; on the phone 10, none in landscape.
  static CGFloat headerSpacing();
  static EDNoNotesTextViewPtr noNotesViewWithTitle(const QString &title, const QString &subtitle);

  const UILabelPtr &titleLabel() const { return m_titleLabel; }
  const UILabelPtr &subtitleLabel() const { return m_subtitleLabel; }
  CGSize sizeThatFits(const CGSize &size) const override;
  void layoutSubviews() override;

private:
  UILabelPtr m_titleLabel, m_subtitleLabel;
};

class EDNoNotesView;
using EDNoNotesViewPtr = std::shared_ptr<EDNoNotesView>;

class EDNoNotesView : public UIView {
public:
  // initWithFrame: — white, showing the blocks of type 0.
  static EDNoNotesViewPtr make(const CGRect &frame);
  using UIView::UIView;

  int32_t noteType() const { return m_noteType; }
  // Rebuilds the blocks, also for the type already shown.
  void setNotesType(int32_t type);
  const std::vector<EDNoNotesTextViewPtr> &textViews() const { return m_textViews; }
  void layoutSubviews() override;

private:
  int32_t m_noteType = 0;
  std::vector<EDNoNotesTextViewPtr> m_textViews;
};
