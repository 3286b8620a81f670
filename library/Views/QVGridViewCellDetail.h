#pragma once
// A grid cell with a small detail line under its title and a now-playing icon; entering the
// enlarged (folder-open) state gives the cover a faint shadow and fades the detail line out.

#include "Views/QVGridViewCell.h"

class QVGridViewCellDetail;
using QVGridViewCellDetailPtr = std::shared_ptr<QVGridViewCellDetail>;

class QVGridViewCellDetail : public QVGridViewCell {
public:
  explicit QVGridViewCellDetail(const CGRect &frame = CGRectZero) : QVGridViewCell(frame) {}
  ~QVGridViewCellDetail() override;

  // Made on first use, in the content view, with the title as its first text.
  UILabelPtr detailText();
  // Replaces the label object; the new one is not added to the content view.
  void setDetailText(const UILabelPtr &label) { m_detailText = label; }

  static UIImagePtr nowPlayingListItemIcon();
  static UIImagePtr nowPlayingListItemIconSelected();
  // Made on first use.
  UIImageViewPtr currentlyPlayingIcon();
  // The icon exists (and shows) while playing; stopping drops it.
  bool isCurrentlyPlaying() const { return m_currentlyPlayingIcon != nullptr; }
  void setIsCurrentlyPlaying(bool playing);

  CGRect titleRectForBounds(const CGRect &bounds) override;
  CGRect detailRectForBounds(const CGRect &bounds);

  void layoutSubviews() override;
  void prepareForReuse() override;
  void setEnlargedSelectedState(bool enlarged) override;

private:
  UIImageViewPtr m_currentlyPlayingIcon;
  UILabelPtr m_detailText;
};
