#pragma once
// The row of one course note, and the base of the book and audio/video note rows: the note text
// with the current search term highlighted, the date line, an optional link at the end of the
// date line, a drill-down chevron and, on the tablet, a course-note picture. The cell sizes
// itself: a layout pass publishes contentSize, and the lists measure rows with one prototype per
// class (EDNoteCellData::computeSizeForBounds).

#include "Controllers/Notes/EDNoteCellData.h"

#include "Shell/Tables/EDTableViewCell.h"
#include "Shell/Views/EDHighlightLabel.h"

#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

#include <memory>

class EDNoteCell;
using EDNoteCellPtr = std::shared_ptr<EDNoteCell>;

class EDNoteCellDelegate {
public:
  virtual ~EDNoteCellDelegate() = default;
  // The cell changed its own height (a quote expanded or collapsed).
  virtual void layoutDidChangeForCell(EDNoteCell *cell) = 0;
};

class EDNoteCell : public EDTableViewCell {
public:
  // Always the default style, whatever is asked.
  explicit EDNoteCell(UITableViewCellStyle style = UITableViewCellStyleDefault, const QString &reuseIdentifier = {});

  const std::shared_ptr<UIButton> &paginetLink();
  const EDHighlightLabelPtr &body();
  const UILabelPtr &dateLabel();
  const UIImageViewPtr &courseNoteImage();
  void setCourseNoteImage(const UIImageViewPtr &image) { m_courseNoteImage = image; }
  // The yellow wash of a row the latest search points at.
  const UIViewPtr &searchHighlightBackground() const { return m_highlightBackground; }

  const EDNoteCellDataPtr &data() const { return m_data; }
  virtual void setData(const EDNoteCellDataPtr &data);
  void setData(const EDTableCellDataPtr &data) override;
  CGSize contentSize() const { return m_contentSize; }
  std::shared_ptr<EDNoteCellDelegate> cellDelegate() const { return m_cellDelegate.lock(); }
  void setCellDelegate(const std::weak_ptr<EDNoteCellDelegate> &delegate) { m_cellDelegate = delegate; }
  bool topExpanded() const { return m_topExpanded; }
  virtual void setTopExpanded(bool expanded) { m_topExpanded = expanded; }
  bool isHeaderView() const { return m_isHeaderView; }
  void setIsHeaderView(bool header) { m_isHeaderView = header; }

  // Not a highlight, audio/video or book note row (those override it).
  virtual bool isCourseNoteCell() const { return true; }
  // The top of the text area; subclasses add what they draw above it.
  virtual CGFloat baseOrigin() const { return 20; }
  CGFloat minHeight() const;
  virtual CGFloat height() const;

  void prepareForReuse() override;
  void layoutSubviews() override;
  CGSize sizeThatFits(const CGSize &size) const override;

  // Subclasses' link: nil text means no link.
  virtual QString linkText() const { return {}; }
  virtual void linkClicked() {}

protected:
  void initCommon() override;
  virtual void layoutTopSubviews();
  // Where layoutTopSubviews puts the body, before its text is measured for the height.
  CGRect bodyPlace();
  virtual void layoutHeaderViews();
  virtual void layoutBottomSubviews();
  virtual void computeContentSize();
  // Subclasses with a height of their own.
  void setContentSizeHeight(CGFloat height) { m_contentSize = CGSizeMake(bounds().size.width, height); }
  // The width the text may take, after the accessory, a swipe's delete button and a header's margin.
  CGFloat textWidth() const;
  // Book rows draw their text lower.
  virtual CGFloat bodyDrop() const { return 0; }
  // Laid out for a row's height alone: what no height depends on (the link, the search highlight,
  // the course-note picture) is left out.
  bool measuresHeightOnly() const;

private:
  void updateSearchHighlight();

  std::shared_ptr<UIButton> m_paginetLink;
  EDHighlightLabelPtr m_body;
  UILabelPtr m_dateLabel;
  EDNoteCellDataPtr m_data;
  CGSize m_contentSize{0, 0};
  std::weak_ptr<EDNoteCellDelegate> m_cellDelegate;
  bool m_topExpanded = false;
  bool m_isHeaderView = false;
  UIImageViewPtr m_chevron;
  UIImageViewPtr m_courseNoteImage;
  UIViewPtr m_highlightBackground;
};
