#include "UITableViewCell.h"

#include "UIButton.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "UITableView.h"
#include "UITableViewCellAccessibilityElement.h"
#include "UITouch.h"

#include "UIGraphics.h"

#include "UIKit/UIFont.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr CGFloat kTextSize = 17;
constexpr CGFloat kDetailSize = 12;
constexpr CGFloat kValue2TitleWidth = 67;
constexpr CGFloat kEditMarkSize = 22;
constexpr double kTransitionDuration = 0.3;

CGPoint touchInTable(const UITouchSet &touches, const std::shared_ptr<UITableView> &table) {
  return touches.empty() ? CGPointZero : touches.front()->locationInView(table);
}

// The grip at the trailing edge of an editing row: its touches drag the row.
class ReorderControl : public UIView {
public:
  explicit ReorderControl(std::weak_ptr<UITableViewCell> cell) : m_cell(std::move(cell)) {}
  void touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &) override {
    if (auto [cell, table] = both(); table) table->cellReorderBegan(cell, touchInTable(touches, table));
  }
  void touchesMovedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &) override {
    if (auto [cell, table] = both(); table) table->cellReorderMoved(cell, touchInTable(touches, table));
  }
  void touchesEndedWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) override {
    if (auto [cell, table] = both(); table) table->cellReorderEnded(cell);
  }
  void touchesCancelledWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) override {
    if (auto [cell, table] = both(); table) table->cellReorderEnded(cell);
  }

private:
  std::pair<UITableViewCellPtr, std::shared_ptr<UITableView>> both() const {
    UITableViewCellPtr cell = m_cell.lock();
    return {cell, cell ? cell->tableView() : nullptr};
  }
  std::weak_ptr<UITableViewCell> m_cell;
};

// The mark an accessory type draws at the trailing edge of its row.
class AccessoryMark final : public UIView {
public:
  static constexpr CGFloat kRing = 22;
  explicit AccessoryMark(UITableViewCellAccessoryType type) : UIView({CGPointZero, sizeFor(type)}), m_type(type) {
    setUserInteractionEnabled(false);
  }
  UITableViewCellAccessoryType type() const { return m_type; }
  static CGSize sizeFor(UITableViewCellAccessoryType type) {
    switch (type) {
    case UITableViewCellAccessoryDisclosureIndicator: return {8, 13};
    case UITableViewCellAccessoryCheckmark: return {14, 11};
    case UITableViewCellAccessoryDetailButton: return {kRing, kRing};
    case UITableViewCellAccessoryDetailDisclosureButton: return {kRing + 10 + 8, kRing};
    default: return CGSizeZero;
    }
  }
  void tintColorDidChange() override { setNeedsDisplay(); }
  void drawRect(const CGRect &) override {
    const CGContextRef c = UIGraphicsGetCurrentContext();
    if (!c) return;
    const QColor tint = tintColor()->toQColor();
    const CGSize size = bounds().size;
    c->draw([&](QPainter &p) {
      p.setRenderHint(QPainter::Antialiasing);
      const auto chevron = [&](qreal x, qreal y) {
        p.setPen(QPen(QColor::fromRgbF(0.78, 0.78, 0.8), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({{x + 1.5, y + 1.5}, {x + 6.5, y + 6.5}, {x + 1.5, y + 11.5}}));
      };
      switch (m_type) {
      case UITableViewCellAccessoryDisclosureIndicator: chevron(0, 0); break;
      case UITableViewCellAccessoryCheckmark:
        p.setPen(QPen(tint, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({{1.5, 5.5}, {5, 9.5}, {12.5, 1.5}}));
        break;
      case UITableViewCellAccessoryDetailButton:
      case UITableViewCellAccessoryDetailDisclosureButton: {
        p.setPen(QPen(tint, 1));
        p.drawEllipse(QRectF(0.5, 0.5, kRing - 1, kRing - 1));
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(QRectF(kRing / 2 - 1.25, 5, 2.5, 2.5));
        p.drawRect(QRectF(kRing / 2 - 1, 9.5, 2, 7.5));
        if (m_type == UITableViewCellAccessoryDetailDisclosureButton) chevron(size.width - 8, (size.height - 13) / 2);
        break;
      }
      default: break;
      }
    });
  }

private:
  UITableViewCellAccessoryType m_type;
};

std::shared_ptr<UIButton> confirmationButton(const QString &title, const UIColorPtr &colour) {
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setTitleForState(title, UIControlStateNormal);
  button->setTitleColorForState(UIColor::whiteColor(), UIControlStateNormal);
  button->setBackgroundColor(colour);
  return button;
}
} // namespace

UITableViewCell::UITableViewCell(UITableViewCellStyle style, QString reuseIdentifier)
    : UIView(CGRectMake(0, 0, 320, UITableView::kDefaultRowHeight)), m_style(style),
      m_reuseIdentifier(std::move(reuseIdentifier)) {}

void UITableViewCell::didMoveToSuperview() {
  UIView::didMoveToSuperview();
  // The layer is made only once the view is shared, so the default look waits for the first move.
  if (m_lookApplied) return;
  m_lookApplied = true;
  if (!backgroundColor()) setBackgroundColor(UIColor::whiteColor());
}

const UIViewPtr &UITableViewCell::contentView() const {
  if (!m_contentView) {
    m_contentView = std::make_shared<UIView>(bounds());
    m_contentView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Below what the cell's subclass put on the cell before asking for it (it would take their
    // touches), above the backgrounds.
    auto *cell = const_cast<UITableViewCell *>(this);
    NSInteger index = 0;
    for (const UIViewPtr &back : {m_backgroundView, m_selectedBackgroundView, m_multipleSelectionBackgroundView})
      if (back && back->superview().get() == cell) ++index;
    cell->insertSubviewAtIndex(m_contentView, index);
  }
  return m_contentView;
}

const std::shared_ptr<UILabel> &UITableViewCell::textLabel() const {
  if (!m_textLabel) {
    m_textLabel = std::make_shared<UILabel>();
    m_textLabel->setFont(UIFont::systemFontOfSize(m_style == UITableViewCellStyleValue2 ? kDetailSize : kTextSize));
    m_textLabel->setBackgroundColor(nullptr);
    if (m_style == UITableViewCellStyleValue2) m_textLabel->setTextAlignment(NSTextAlignmentRight);
    contentView()->addSubview(m_textLabel);
    const_cast<UITableViewCell *>(this)->setNeedsLayout();
  }
  return m_textLabel;
}

std::shared_ptr<UILabel> UITableViewCell::detailTextLabel() const {
  if (m_style == UITableViewCellStyleDefault) return nullptr;
  if (!m_detailTextLabel) {
    m_detailTextLabel = std::make_shared<UILabel>();
    const bool small = m_style == UITableViewCellStyleSubtitle;
    m_detailTextLabel->setFont(UIFont::systemFontOfSize(small ? kDetailSize : kTextSize));
    m_detailTextLabel->setBackgroundColor(nullptr);
    if (m_style == UITableViewCellStyleValue1) {
      m_detailTextLabel->setTextColor(UIColor::grayColor());
      m_detailTextLabel->setTextAlignment(NSTextAlignmentRight);
    }
    contentView()->addSubview(m_detailTextLabel);
    auto *cell = const_cast<UITableViewCell *>(this);
    cell->didMakeDetailTextLabel(*m_detailTextLabel);
    cell->setNeedsLayout();
  }
  return m_detailTextLabel;
}

const std::shared_ptr<UIImageView> &UITableViewCell::imageView() const {
  if (!m_imageView) {
    m_imageView = std::make_shared<UIImageView>();
    contentView()->addSubview(m_imageView);
    const_cast<UITableViewCell *>(this)->setNeedsLayout();
  }
  return m_imageView;
}

void UITableViewCell::setAccessoryType(UITableViewCellAccessoryType type) {
  if (m_accessoryType == type) return;
  m_accessoryType = type;
  if (m_accessoryMark) m_accessoryMark->removeFromSuperview();
  m_accessoryMark.reset();
  if (AccessoryMark::sizeFor(type).width > 0) {
    m_accessoryMark = std::make_shared<AccessoryMark>(type);
    addSubview(m_accessoryMark);
  }
  setNeedsLayout();
}

void UITableViewCell::setAccessoryView(const UIViewPtr &view) {
  if (m_accessoryView == view) return;
  if (m_accessoryView) m_accessoryView->removeFromSuperview();
  m_accessoryView = view;
  if (view) addSubview(view);
  setNeedsLayout();
}

void UITableViewCell::setBackgroundView(const UIViewPtr &view) {
  if (m_backgroundView == view) return;
  if (m_backgroundView) m_backgroundView->removeFromSuperview();
  m_backgroundView = view;
  if (view) insertSubviewAtIndex(view, 0);
  setNeedsLayout();
}

UIViewPtr UITableViewCell::selectedBackgroundView() const {
  if (!m_selectedBackgroundView) {
    m_selectedBackgroundView = std::make_shared<UIView>();
    m_selectedBackgroundView->setBackgroundColor(UIColor::colorWithWhite(0.85, 1));
  }
  return m_selectedBackgroundView;
}

void UITableViewCell::setSelectedBackgroundView(const UIViewPtr &view) {
  if (m_selectedBackgroundView) m_selectedBackgroundView->removeFromSuperview();
  m_selectedBackgroundView = view;
  updateSelectionLook();
}

void UITableViewCell::setMultipleSelectionBackgroundView(const UIViewPtr &view) {
  if (m_multipleSelectionBackgroundView == view) return;
  if (m_multipleSelectionBackgroundView) m_multipleSelectionBackgroundView->removeFromSuperview();
  m_multipleSelectionBackgroundView = view;
  updateSelectionLook();
}

void UITableViewCell::setSelectedAnimated(bool selected, bool) {
  if (m_selected == selected) return;
  m_selected = selected;
  updateSelectionLook();
}

void UITableViewCell::setHighlightedAnimated(bool highlighted, bool) {
  if (m_highlighted == highlighted) return;
  m_highlighted = highlighted;
  updateSelectionLook();
}

void UITableViewCell::updateSelectionLook() {
  const bool on = showsSelection();
  updateSeparatorVisibility();
  if (const auto table = tableView())
    table->cellSelectionLookChanged(std::static_pointer_cast<UITableViewCell>(shared_from_this()));
  if (m_textLabel) m_textLabel->setHighlighted(on);
  if (m_detailTextLabel) m_detailTextLabel->setHighlighted(on);
  // A table selecting several rows shows the multiple-selection background when there is one.
  const auto table = tableView();
  const bool multiple =
      m_multipleSelectionBackgroundView && table &&
      (table->isEditing() ? table->allowsMultipleSelectionDuringEditing() : table->allowsMultipleSelection());
  const UIViewPtr shown = !on ? nullptr : multiple ? m_multipleSelectionBackgroundView : selectedBackgroundView();
  for (const UIViewPtr &back : {m_selectedBackgroundView, m_multipleSelectionBackgroundView})
    if (back && back != shown && back->superview().get() == this) back->removeFromSuperview();
  if (shown && shown->superview().get() != this) {
    // Above the plain background, below the content. Only the background comes or goes: it takes
    // the row's bounds here rather than the whole row being laid out again.
    insertSubviewAtIndex(shown, m_backgroundView ? 1 : 0);
    shown->setFrame(bounds());
  }
}

void UITableViewCell::prepareForReuse() {
  m_accessibilityChildren.reset();
  setSelected(false);
  setHighlighted(false);
  hideDeleteConfirmation(false);
}

void UITableViewCell::setEditingAnimated(bool editing, bool animated) {
  if (m_editing == editing) return;
  m_editing = editing;
  if (!editing) m_confirming = m_swiped = false;
  updateState(animated);
  // Editing may switch the table to selecting several rows.
  updateSelectionLook();
}

void UITableViewCell::setShouldIndentWhileEditing(bool indents) {
  m_shouldIndentWhileEditing = indents;
  setNeedsLayout();
}

void UITableViewCell::setIndentationLevel(NSInteger level) {
  m_indentationLevel = level;
  setNeedsLayout();
}

void UITableViewCell::setIndentationWidth(CGFloat width) {
  m_indentationWidth = width;
  setNeedsLayout();
}

void UITableViewCell::willTransitionToState(UITableViewCellStateMask state) { m_state = state; }

void UITableViewCell::didTransitionToState(UITableViewCellStateMask) {}

void UITableViewCell::setEditingStyleForRow(UITableViewCellEditingStyle style, bool movable, bool editable) {
  m_editingStyle = style;
  m_movable = movable;
  m_editable = editable;
  updateState(false);
}

void UITableViewCell::showDeleteConfirmation(const QString &title, const QString &moreTitle, bool swiped,
                                             bool animated) {
  const UITableViewCellPtr me = std::static_pointer_cast<UITableViewCell>(shared_from_this());
  if (m_deleteButton) m_deleteButton->removeFromSuperview();
  if (m_moreButton) m_moreButton->removeFromSuperview();
  m_deleteButton = confirmationButton(title, UIColor::colorWithRed(1, 0.23, 0.19, 1));
  m_deleteButton->addTargetActionForControlEvents(me, QStringLiteral("deleteTapped"), &UITableViewCell::deleteTapped,
                                                  UIControlEventTouchUpInside);
  addSubview(m_deleteButton);
  m_moreButton.reset();
  if (!moreTitle.isEmpty()) {
    m_moreButton = confirmationButton(moreTitle, UIColor::colorWithWhite(0.78, 1));
    m_moreButton->addTargetActionForControlEvents(me, QStringLiteral("moreTapped"), &UITableViewCell::moreTapped,
                                                  UIControlEventTouchUpInside);
    addSubview(m_moreButton);
  }
  m_confirming = true;
  m_swiped = swiped;
  // A swiped row edits alone, without its editing control.
  if (swiped) m_editing = true;
  updateState(animated);
}

void UITableViewCell::hideDeleteConfirmation(bool animated) {
  if (!m_confirming) return;
  m_confirming = m_swiped = false;
  if (m_deleteButton) m_deleteButton->removeFromSuperview();
  if (m_moreButton) m_moreButton->removeFromSuperview();
  m_deleteButton.reset();
  m_moreButton.reset();
  updateState(animated);
}

void UITableViewCell::updateState(bool animated) {
  const bool editControl = m_editing && m_editingStyle != UITableViewCellEditingStyleNone && !m_swiped;
  const bool reorder = m_editing && m_movable && !m_confirming;
  if (m_editControl && (!editControl || m_editControlStyle != m_editingStyle)) {
    m_editControl->removeFromSuperview();
    m_editControl.reset();
  }
  if (editControl && !m_editControl) {
    // A round mark: a red minus asks for the delete confirmation, a green plus inserts.
    const bool insert = m_editingStyle == UITableViewCellEditingStyleInsert;
    auto mark = UIButton::buttonWithType(UIButtonTypeCustom);
    mark->setBackgroundColor(insert ? UIColor::colorWithRed(0.3, 0.85, 0.39, 1)
                                    : UIColor::colorWithRed(1, 0.23, 0.19, 1));
    mark->layer()->setCornerRadius(kEditMarkSize / 2);
    constexpr CGFloat kBar = 12, kBarWidth = 2;
    const CGFloat mid = kEditMarkSize / 2;
    std::vector<CGRect> bars{{{mid - kBar / 2, mid - kBarWidth / 2}, {kBar, kBarWidth}}};
    if (insert) bars.push_back({{mid - kBarWidth / 2, mid - kBar / 2}, {kBarWidth, kBar}});
    for (const CGRect &r : bars) {
      auto bar = std::make_shared<UIView>(r);
      bar->setBackgroundColor(UIColor::whiteColor());
      bar->setUserInteractionEnabled(false);
      mark->addSubview(bar);
    }
    mark->addTargetActionForControlEvents(std::static_pointer_cast<UITableViewCell>(shared_from_this()),
                                          QStringLiteral("editControlTapped"), &UITableViewCell::editControlTapped,
                                          UIControlEventTouchUpInside);
    m_editControl = mark;
    m_editControlStyle = m_editingStyle;
    addSubview(mark);
  }
  if (reorder && !m_reorderControl) {
    m_reorderControl = std::make_shared<ReorderControl>(std::static_pointer_cast<UITableViewCell>(shared_from_this()));
    addSubview(m_reorderControl);
  } else if (!reorder && m_reorderControl) {
    m_reorderControl->removeFromSuperview();
    m_reorderControl.reset();
  }
  if (m_accessoryView) m_accessoryView->setHidden(m_editing);
  // Editing mode, with or without a control of the table's (a row may draw its own mark).
  const bool editMode = editControl || (m_editing && m_editable && !m_swiped);
  const UITableViewCellStateMask mask = (editMode ? UITableViewCellStateShowingEditControlMask : 0) |
                                        (m_confirming ? UITableViewCellStateShowingDeleteConfirmationMask : 0);
  setNeedsLayout();
  const bool changes = mask != m_state;
  if (changes) willTransitionToState(mask);
  if (!animated) {
    layoutIfNeeded();
    if (changes) didTransitionToState(mask);
    return;
  }
  const std::weak_ptr<UITableViewCell> weak = std::static_pointer_cast<UITableViewCell>(shared_from_this());
  UIView::animateWithDuration(
      kTransitionDuration,
      [weak] {
        if (auto cell = weak.lock()) cell->layoutIfNeeded();
      },
      [weak, mask, changes](bool) {
        if (auto cell = weak.lock(); cell && changes) cell->didTransitionToState(mask);
      });
}

void UITableViewCell::setSeparator(const UIColorPtr &colour, CGFloat left, CGFloat right, bool etched) {
  if (!colour || !etched) {
    if (m_etch) m_etch->removeFromSuperview();
    m_etch.reset();
  }
  if (!colour) {
    if (m_separator) m_separator->removeFromSuperview();
    m_separator.reset();
    return;
  }
  // The table sets the separators of the shown rows at every pass: only a new line or new insets
  // lay the row out again.
  bool moved = left != m_separatorLeft || right != m_separatorRight;
  if (!m_separator) {
    m_separator = std::make_shared<UIView>();
    addSubview(m_separator);
    moved = true;
  }
  if (etched && !m_etch) {
    m_etch = std::make_shared<UIView>();
    m_etch->setBackgroundColor(UIColor::whiteColor());
    addSubview(m_etch);
    moved = true;
  }
  m_separator->setBackgroundColor(colour);
  m_separatorLeft = left;
  m_separatorRight = right;
  updateSeparatorVisibility();
  if (moved) setNeedsLayout();
}

bool UITableViewCell::showsSelection() const {
  return (m_selected || m_highlighted) && m_selectionStyle != UITableViewCellSelectionStyleNone;
}

void UITableViewCell::setNextRowShowsSelection(bool shows) {
  if (m_nextRowShowsSelection == shows) return;
  m_nextRowShowsSelection = shows;
  updateSeparatorVisibility();
}

void UITableViewCell::updateSeparatorVisibility() {
  const bool mine = showsSelection();
  for (const UIViewPtr &line : {m_separator, m_etch})
    if (line) line->setHidden(mine || m_nextRowShowsSelection);
  if (m_topSeparator) m_topSeparator->setHidden(mine);
}

void UITableViewCell::setTopSeparator(const UIColorPtr &colour) {
  if (!colour) {
    if (m_topSeparator) m_topSeparator->removeFromSuperview();
    m_topSeparator.reset();
    return;
  }
  if (!m_topSeparator) {
    m_topSeparator = std::make_shared<UIView>();
    addSubview(m_topSeparator);
    setNeedsLayout();
  }
  m_topSeparator->setBackgroundColor(colour);
  updateSeparatorVisibility();
}

void UITableViewCell::editControlTapped() {
  if (auto t = m_table.lock()) t->cellEditControlTapped(std::static_pointer_cast<UITableViewCell>(shared_from_this()));
}

void UITableViewCell::deleteTapped() {
  if (auto t = m_table.lock()) t->cellDeleteConfirmed(std::static_pointer_cast<UITableViewCell>(shared_from_this()));
}

void UITableViewCell::moreTapped() {
  if (auto t = m_table.lock()) t->cellMoreTapped(std::static_pointer_cast<UITableViewCell>(shared_from_this()));
}

void UITableViewCell::layoutSubviews() {
  const CGRect b = bounds();
  // While editing the accessory gives way to the reorder control.
  const bool accessory = !m_editing && (m_accessoryView || m_accessoryType != UITableViewCellAccessoryNone);
  CGFloat trailing = 0;
  if (m_editing) {
    trailing = m_reorderControl ? kReorderControlWidth : 0;
  } else if (m_accessoryView) {
    const CGSize s = m_accessoryView->frame().size;
    trailing = s.width + kMargin;
    m_accessoryView->setFrame({{b.size.width - kMargin - s.width, (b.size.height - s.height) / 2}, s});
  } else if (accessory) {
    // The mark and a gap before the content, at least the room of the narrowest mark.
    const CGSize s = m_accessoryMark ? m_accessoryMark->frame().size : CGSizeZero;
    trailing = std::max(kAccessoryWidth, s.width + kMargin + 10);
    if (m_accessoryMark)
      m_accessoryMark->setFrame({{b.size.width - kMargin - s.width, std::round((b.size.height - s.height) / 2)}, s});
  }
  // An accessory view takes the mark's place; editing hides both.
  if (m_accessoryMark) m_accessoryMark->setHidden(m_editing || m_accessoryView);
  if (m_backgroundView) m_backgroundView->setFrame(b);
  for (const UIViewPtr &back : {m_selectedBackgroundView, m_multipleSelectionBackgroundView})
    if (back && back->superview().get() == this) back->setFrame(b);
  const bool editIndent =
      m_editing && m_editingStyle != UITableViewCellEditingStyleNone && m_shouldIndentWhileEditing && !m_swiped;
  const CGFloat leading = editIndent ? kEditControlWidth : 0;
  // The level indents the built-in image and labels inside the content, not the content itself:
  // a cell with its own subviews places them by its own rule.
  const CGFloat indentation = CGFloat(std::max<NSInteger>(0, m_indentationLevel)) * m_indentationWidth;
  // A confirmation slides the row left by its buttons.
  const CGFloat shift = m_confirming ? kConfirmationButtonWidth * (m_moreButton ? 2 : 1) : 0;
  const CGRect frame{{leading - shift, 0}, {std::max<CGFloat>(0, b.size.width - trailing - leading), b.size.height}};
  const CGRect content{{0, 0}, frame.size};
  contentView()->setFrame(frame);
  if (m_editControl)
    m_editControl->setFrame({{(kEditControlWidth - kEditMarkSize) / 2 - shift, (b.size.height - kEditMarkSize) / 2},
                             {kEditMarkSize, kEditMarkSize}});
  if (m_reorderControl)
    m_reorderControl->setFrame({{b.size.width - kReorderControlWidth, 0}, {kReorderControlWidth, b.size.height}});
  if (m_separator) {
    // One device pixel high, over the row's last pixels.
    const CGFloat line = 1 / UIScreen::mainScreen()->scale();
    const CGRect under{{m_separatorLeft, b.size.height - line},
                       {std::max<CGFloat>(0, b.size.width - m_separatorLeft - m_separatorRight), line}};
    // Etched: the white line takes the last pixels and the coloured one sits just above it.
    m_separator->setFrame(m_etch ? CGRectOffset(under, 0, -line) : under);
    if (m_etch) m_etch->setFrame(under);
  }
  if (m_topSeparator) m_topSeparator->setFrame({{0, 0}, {b.size.width, 1 / UIScreen::mainScreen()->scale()}});
  if (m_deleteButton)
    m_deleteButton->setFrame({{b.size.width - kConfirmationButtonWidth, 0}, {kConfirmationButtonWidth, b.size.height}});
  if (m_moreButton)
    m_moreButton->setFrame(
        {{b.size.width - 2 * kConfirmationButtonWidth, 0}, {kConfirmationButtonWidth, b.size.height}});

  CGFloat x = kMargin + indentation;
  if (m_imageView && m_imageView->image()) {
    const CGSize s = m_imageView->image()->size();
    m_imageView->setFrame({{x, (content.size.height - s.height) / 2}, s});
    x += s.width + kMargin;
  }
  const CGFloat right = content.size.width - (accessory ? 0 : kMargin);
  const CGFloat width = std::max<CGFloat>(0, right - x);
  auto fitHeight = [](const std::shared_ptr<UILabel> &l, CGFloat w) { return l->sizeThatFits({w, 1e6}).height; };
  switch (m_style) {
  case UITableViewCellStyleDefault:
    if (m_textLabel) m_textLabel->setFrame({{x, 0}, {width, content.size.height}});
    break;
  case UITableViewCellStyleSubtitle: {
    const CGFloat th = m_textLabel ? fitHeight(m_textLabel, width) : 0;
    const CGFloat dh = m_detailTextLabel ? fitHeight(m_detailTextLabel, width) : 0;
    const CGFloat top = (content.size.height - th - dh) / 2;
    if (m_textLabel) m_textLabel->setFrame({{x, top}, {width, th}});
    if (m_detailTextLabel) m_detailTextLabel->setFrame({{x, top + th}, {width, dh}});
    break;
  }
  case UITableViewCellStyleValue1: {
    // Title leading, value trailing, each as wide as its text within the row.
    const CGFloat vw = m_detailTextLabel ? std::min(width, m_detailTextLabel->sizeThatFits({width, 1e6}).width) : 0;
    if (m_detailTextLabel) m_detailTextLabel->setFrame({{right - vw, 0}, {vw, content.size.height}});
    if (m_textLabel) m_textLabel->setFrame({{x, 0}, {std::max<CGFloat>(0, width - vw - 6), content.size.height}});
    break;
  }
  case UITableViewCellStyleValue2: {
    const CGFloat tw = std::min(width, kValue2TitleWidth);
    if (m_textLabel) m_textLabel->setFrame({{x, 0}, {tw, content.size.height}});
    if (m_detailTextLabel)
      m_detailTextLabel->setFrame({{x + tw + 6, 0}, {std::max<CGFloat>(0, width - tw - 6), content.size.height}});
    break;
  }
  }
}

void UITableViewCell::touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &) {
  if (auto t = m_table.lock())
    t->cellTouchDown(std::static_pointer_cast<UITableViewCell>(shared_from_this()), touchInTable(touches, t));
}

void UITableViewCell::touchesMovedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &) {
  if (auto t = m_table.lock())
    t->cellTouchMoved(std::static_pointer_cast<UITableViewCell>(shared_from_this()), touchInTable(touches, t));
}

void UITableViewCell::touchesEndedWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {
  if (auto t = m_table.lock()) t->cellTouchUp(std::static_pointer_cast<UITableViewCell>(shared_from_this()));
}

void UITableViewCell::touchesCancelledWithEvent(const UITouchSet &, const std::shared_ptr<UIEvent> &) {
  if (auto t = m_table.lock()) t->cellTouchCancelled(std::static_pointer_cast<UITableViewCell>(shared_from_this()));
}

UIAccessibilityPtr UITableViewCell::accessibilityCellElement() const {
  if (!m_accessibilityElement)
    m_accessibilityElement = std::make_shared<UITableViewCellAccessibilityElement>(
        std::static_pointer_cast<UITableViewCell>(const_cast<UITableViewCell *>(this)->shared_from_this()));
  return m_accessibilityElement;
}

namespace {

QString joinedNonEmpty(const std::vector<UIAccessibilityPtr> &parts, QString (UIAccessibility::*text)() const) {
  QStringList texts;
  for (const auto &part : parts)
    if (QString t = (part.get()->*text)(); !t.isEmpty()) texts.append(t);
  return texts.join(QStringLiteral(", "));
}

} // namespace

QString UITableViewCell::ownAccessibilityLabel() const {
  if (const auto &label = accessibilitySettings().label) return *label;
  return joinedNonEmpty(_accessibilityChildren(), &UIAccessibility::accessibilityLabel);
}

QString UITableViewCell::ownAccessibilityValue() const {
  if (const auto &value = accessibilitySettings().value) return *value;
  return joinedNonEmpty(_accessibilityChildren(), &UIAccessibility::accessibilityValue);
}

UIAccessibilityTraits UITableViewCell::ownAccessibilityTraits() const {
  if (const auto &traits = accessibilitySettings().traits) return *traits;
  return m_selected ? UIAccessibilityTraitSelected : UIAccessibilityTraitNone;
}

std::vector<UIAccessibilityPtr> UITableViewCell::own_accessibilityChildren() const {
  if (!m_accessibilityChildren) {
    auto parts = platform::accessibilityElementsInReadingOrder(contentView());
    if (m_accessoryView)
      for (auto &part : platform::accessibilityElementsInReadingOrder(m_accessoryView))
        parts.push_back(std::move(part));
    m_accessibilityChildren = std::move(parts);
  }
  return *m_accessibilityChildren;
}

void UITableViewCell::own_accessibilityClearChildren() { m_accessibilityChildren.reset(); }
