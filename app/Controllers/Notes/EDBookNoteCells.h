#pragma once
// The rows of notes made in the e-book reader: the book's cover, title and author above the note,
// and a link at the end of the date line that opens the book at the note, downloads it or shows it
// in the store, by the book's state. A highlight row shows the highlighted passage (expandable in
// the note page's header); a bookmark row is marked by a ribbon.

#include "Controllers/Notes/EDNoteCell.h"

#include "AssetsEngine/Annotations/AEHighlightedTextLabel.h"
#include "Shell/Views/EDAsyncImageView.h"

#include <memory>

class EDMaterial;
class EDThemeNotebook;

class EDBaseBookNoteCell : public EDNoteCell, public EDAsyncImageViewDelegate {
public:
  using EDNoteCell::EDNoteCell;

  bool isCourseNoteCell() const override { return false; }
  const EDAsyncImageViewPtr &bookCoverImageView();
  const UILabelPtr &titleLabel();
  const UILabelPtr &authorLabel();
  const std::shared_ptr<EDMaterial> &material() const { return m_material; }

  // By the book's state: "View in Paginet", "Downloading", its type's get title (empty offline),
  // else "View in Catalog".
  QString linkText() const override;
  void linkClicked() override { openInPaginet(); }
  // The link's and the cover's action for that state; nothing while editing.
  void openInPaginet();

  // Null until the row is first laid out.
  const std::shared_ptr<UIButton> &coverButton() const { return m_coverButton; }
  CGFloat baseOrigin() const override;
  void setData(const EDNoteCellDataPtr &data) override;
  void prepareForReuse() override;
  void layoutSubviews() override;
  void imageViewDidUpdate(const EDAsyncImageViewPtr &imageView) override;

protected:
  void layoutTopSubviews() override;
  // Cover, title and author for the row or header.
  void layoutBookViews();
  CGFloat bodyDrop() const override;
  // The link sized to fit, centred on the date line, at the content's right edge.
  void layoutPaginetLink();
  // Spaces and tabs only (line breaks count as text).
  static bool isEmptyString(const QString &text);
  CGFloat coverBox() const;

private:
  // The material of the shown snapshot, or of a measuring one (not kept).
  std::shared_ptr<EDMaterial> shownMaterial() const;

  EDAsyncImageViewPtr m_bookCoverImageView;
  UILabelPtr m_titleLabel, m_authorLabel;
  std::shared_ptr<UIButton> m_coverButton;
  std::shared_ptr<EDMaterial> m_material;
};

class EDHighlightNoteCell : public EDBaseBookNoteCell {
public:
  using EDBaseBookNoteCell::EDBaseBookNoteCell;

  // A private copy of the notebook theme for the passages: the shared theme stays as it is.
  static const std::shared_ptr<EDThemeNotebook> &theme();
  const AEHighlightedTextLabelPtr &highlightedTextLabel();
  const std::shared_ptr<UIButton> &moreLessButton();
  bool hasMoreLessButton() const { return m_moreLessButton != nullptr; }
  // Flips the expansion and tells the cell's delegate.
  void moreLessClicked();

  CGFloat baseOrigin() const override;
  CGFloat height() const override;
  void setData(const EDNoteCellDataPtr &data) override;
  void prepareForReuse() override;
  void layoutSubviews() override;

protected:
  void layoutTopSubviews() override;
  void layoutBottomSubviews() override;
  void layoutHeaderViews() override;

private:
  NSInteger lineLimit() const;
  bool m_highlightTruncated = false;
  AEHighlightedTextLabelPtr m_highlightedTextLabel;
  std::shared_ptr<UIButton> m_moreLessButton;
};

class EDBookmarkNoteCell : public EDBaseBookNoteCell {
public:
  using EDBaseBookNoteCell::EDBaseBookNoteCell;

  const UIImageViewPtr &ribbonImageView();
  void prepareForReuse() override;

protected:
  void layoutTopSubviews() override;
  void layoutBottomSubviews() override;
  void computeContentSize() override;
  void layoutHeaderViews() override;

private:
  UIImageViewPtr m_ribbonImageView;
};
