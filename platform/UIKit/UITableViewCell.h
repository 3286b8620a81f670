#pragma once
// A row of a table: a content view holding the labels and image the style lays out, an accessory
// at the trailing edge, and selected and highlighted looks. The table reuses cells by identifier.

#include "UIView.h"

#include <QString>

#include <optional>

class UIButton;
class UILabel;
class UIImageView;
class UITableView;
class UITableViewCell;
using UITableViewCellPtr = std::shared_ptr<UITableViewCell>;

enum UITableViewCellStyle : NSInteger {
  UITableViewCellStyleDefault = 0,
  UITableViewCellStyleValue1 = 1,
  UITableViewCellStyleValue2 = 2,
  UITableViewCellStyleSubtitle = 3,
};

enum UITableViewCellAccessoryType : NSInteger {
  UITableViewCellAccessoryNone = 0,
  UITableViewCellAccessoryDisclosureIndicator = 1,
  UITableViewCellAccessoryDetailDisclosureButton = 2,
  UITableViewCellAccessoryCheckmark = 3,
  UITableViewCellAccessoryDetailButton = 4,
};

enum UITableViewCellSelectionStyle : NSInteger {
  UITableViewCellSelectionStyleNone = 0,
  UITableViewCellSelectionStyleBlue = 1,
  UITableViewCellSelectionStyleGray = 2,
  UITableViewCellSelectionStyleDefault = 3,
};

enum UITableViewCellEditingStyle : NSInteger {
  UITableViewCellEditingStyleNone = 0,
  UITableViewCellEditingStyleDelete = 1,
  UITableViewCellEditingStyleInsert = 2,
};

// What a cell shows besides its content: the editing control, the delete confirmation.
using UITableViewCellStateMask = NSUInteger;
inline constexpr UITableViewCellStateMask UITableViewCellStateDefaultMask = 0;
inline constexpr UITableViewCellStateMask UITableViewCellStateShowingEditControlMask = 1;
inline constexpr UITableViewCellStateMask UITableViewCellStateShowingDeleteConfirmationMask = 2;

class UITableViewCell : public UIView {
public:
  static constexpr CGFloat kMargin = 15;
  // Room the editing control takes at the leading edge and the reorder control at the trailing one.
  static constexpr CGFloat kEditControlWidth = 38;
  static constexpr CGFloat kReorderControlWidth = 38;
  // Each button of a delete confirmation.
  static constexpr CGFloat kConfirmationButtonWidth = 80;
  static constexpr CGFloat kDefaultIndentationWidth = 10;
  // Room the accessory types take at the trailing edge.
  static constexpr CGFloat kAccessoryWidth = 33;

  // initWithStyle:reuseIdentifier:
  explicit UITableViewCell(UITableViewCellStyle style = UITableViewCellStyleDefault, QString reuseIdentifier = {});

  UITableViewCellStyle style() const { return m_style; }
  const QString &reuseIdentifier() const { return m_reuseIdentifier; }

  // Made on first use and placed in the content view.
  const UIViewPtr &contentView() const;
  const std::shared_ptr<UILabel> &textLabel() const;
  // Null for the default style, which has no detail.
  std::shared_ptr<UILabel> detailTextLabel() const;
  const std::shared_ptr<UIImageView> &imageView() const;

  // The accessory types draw their marks at the trailing edge: a grey chevron, a checkmark and a
  // ringed "i" in the tint colour, the ring and the chevron; an accessory view takes their place.
  UITableViewCellAccessoryType accessoryType() const { return m_accessoryType; }
  void setAccessoryType(UITableViewCellAccessoryType type);
  UIViewPtr accessoryView() const { return m_accessoryView; }
  void setAccessoryView(const UIViewPtr &view);

  UITableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
  void setSelectionStyle(UITableViewCellSelectionStyle style) { m_selectionStyle = style; }
  UIViewPtr backgroundView() const { return m_backgroundView; }
  void setBackgroundView(const UIViewPtr &view);
  // Shown behind the content while selected or highlighted (a grey view unless set).
  UIViewPtr selectedBackgroundView() const;
  void setSelectedBackgroundView(const UIViewPtr &view);
  // When set, shown in place of the selected background while the table selects several rows.
  UIViewPtr multipleSelectionBackgroundView() const { return m_multipleSelectionBackgroundView; }
  void setMultipleSelectionBackgroundView(const UIViewPtr &view);

  bool isSelected() const { return m_selected; }
  void setSelected(bool selected) { setSelectedAnimated(selected, false); }
  virtual void setSelectedAnimated(bool selected, bool animated);
  bool isHighlighted() const { return m_highlighted; }
  void setHighlighted(bool highlighted) { setHighlightedAnimated(highlighted, false); }
  virtual void setHighlightedAnimated(bool highlighted, bool animated);

  // Called as the table hands the cell out again from its reuse pool.
  virtual void prepareForReuse();

  // Editing: the table sets it on its rows; the cell shows the editing control for its row's
  // editing style (a red minus for delete, a green plus for insert), and the reorder control when
  // its row can move.
  bool isEditing() const { return m_editing; }
  void setEditing(bool editing) { setEditingAnimated(editing, false); }
  virtual void setEditingAnimated(bool editing, bool animated);
  bool shouldIndentWhileEditing() const { return m_shouldIndentWhileEditing; }
  void setShouldIndentWhileEditing(bool indents);
  // The content moves right by level × width.
  NSInteger indentationLevel() const { return m_indentationLevel; }
  void setIndentationLevel(NSInteger level);
  CGFloat indentationWidth() const { return m_indentationWidth; }
  void setIndentationWidth(CGFloat width);
  bool showingDeleteConfirmation() const { return m_confirming; }
  // The state mask shown now; the two calls bracket each change of it (the second once an
  // animated change has run).
  UITableViewCellStateMask state() const { return m_state; }
  virtual void willTransitionToState(UITableViewCellStateMask state);
  virtual void didTransitionToState(UITableViewCellStateMask state);

  // Platform layer: what the table decided for the row, and the controls (null until shown). An
  // editable row in an editing table is in editing mode (its state says so) even when it shows no
  // control, as a row that marks itself for selection does.
  void setEditingStyleForRow(UITableViewCellEditingStyle style, bool movable, bool editable = true);
  UITableViewCellEditingStyle editingStyleForRow() const { return m_editingStyle; }
  // A swipe shows it without the editing control; a tap on the editing control with it.
  void showDeleteConfirmation(const QString &title, const QString &moreTitle, bool swiped, bool animated);
  void hideDeleteConfirmation(bool animated);
  UIViewPtr editControl() const { return m_editControl; }
  UIViewPtr reorderControl() const { return m_reorderControl; }
  UIViewPtr accessoryMark() const { return m_accessoryMark; }
  std::shared_ptr<UIButton> deleteConfirmationButton() const { return m_deleteButton; }
  std::shared_ptr<UIButton> moreButton() const { return m_moreButton; }

  void layoutSubviews() override;
  void didMoveToSuperview() override;
  void touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesMovedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesCancelledWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;

  // Platform layer: the table the cell is shown in.
  void setTableView(const std::weak_ptr<UITableView> &table) { m_table = table; }
  std::shared_ptr<UITableView> tableView() const { return m_table.lock(); }
  // The hairline along the bottom, inset from the edges, etched with a white line under it; a
  // null colour shows none.
  void setSeparator(const UIColorPtr &colour, CGFloat left, CGFloat right, bool etched = false);
  UIViewPtr separatorView() const { return m_separator; }
  // The hairline across the top (the first row of a grouped section); null: none.
  void setTopSeparator(const UIColorPtr &colour);
  UIViewPtr topSeparatorView() const { return m_topSeparator; }
  // Whether the row shows its selection now. The lines along a row that shows it give way to the
  // selection, its own and the one of the row above (which the table tells).
  bool showsSelection() const;
  void setNextRowShowsSelection(bool shows);
  // Platform layer: what the table lists for this row to the reader, made on first use.
  UIAccessibilityPtr accessibilityCellElement() const;

protected:
  // The detail label was just made (it is made on first ask): subclasses give it their look here.
  virtual void didMakeDetailTextLabel(UILabel &) {}
  // Read as one: the texts and values of its parts joined; selected rows say so.
  QString ownAccessibilityLabel() const override;
  QString ownAccessibilityValue() const override;
  UIAccessibilityTraits ownAccessibilityTraits() const override;
  // The elements in the content and accessory views, gathered once until cleared (or reused).
  std::vector<UIAccessibilityPtr> own_accessibilityChildren() const override;
  void own_accessibilityClearChildren() override;

private:
  void updateSelectionLook();
  void updateState(bool animated);
  void editControlTapped();
  void deleteTapped();
  void moreTapped();

  UITableViewCellStyle m_style;
  QString m_reuseIdentifier;
  mutable UIViewPtr m_contentView;
  mutable std::shared_ptr<UILabel> m_textLabel;
  mutable std::shared_ptr<UILabel> m_detailTextLabel;
  mutable std::shared_ptr<UIImageView> m_imageView;
  UITableViewCellAccessoryType m_accessoryType = UITableViewCellAccessoryNone;
  UIViewPtr m_accessoryView;
  UITableViewCellSelectionStyle m_selectionStyle = UITableViewCellSelectionStyleDefault;
  UIViewPtr m_backgroundView;
  mutable UIViewPtr m_selectedBackgroundView;
  UIViewPtr m_multipleSelectionBackgroundView;
  bool m_selected = false;
  bool m_highlighted = false;
  std::weak_ptr<UITableView> m_table;
  mutable std::shared_ptr<UIAccessibility> m_accessibilityElement;
  mutable std::optional<std::vector<UIAccessibilityPtr>> m_accessibilityChildren;
  bool m_lookApplied = false;
  bool m_editing = false;
  bool m_shouldIndentWhileEditing = true;
  NSInteger m_indentationLevel = 0;
  CGFloat m_indentationWidth = kDefaultIndentationWidth;
  UITableViewCellEditingStyle m_editingStyle = UITableViewCellEditingStyleDelete;
  bool m_movable = false;
  bool m_editable = true;
  bool m_confirming = false;
  bool m_swiped = false;
  UITableViewCellStateMask m_state = UITableViewCellStateDefaultMask;
  UIViewPtr m_editControl;
  UIViewPtr m_reorderControl;
  std::shared_ptr<UIButton> m_deleteButton;
  std::shared_ptr<UIButton> m_moreButton;
  UIViewPtr m_separator;
  UIViewPtr m_etch;
  UIViewPtr m_topSeparator;
  bool m_nextRowShowsSelection = false;
  void updateSeparatorVisibility();
  UIViewPtr m_accessoryMark;
  UITableViewCellEditingStyle m_editControlStyle = UITableViewCellEditingStyleNone;
  CGFloat m_separatorLeft = 0, m_separatorRight = 0;
};
