#pragma once
// Text laid out into a container for text views: lines broken within the container's width less
// its padding and around its exclusion rectangles, limited to a number of lines (the last one
// truncated as the container's break mode says), each at its paragraph's pitch. Glyphs are the
// characters here: glyph and character ranges are the same ranges. Rectangles are in the
// container's space, y down from its top.

#include "NSAttributedString.h"

#include "CoreGraphics/CGGeometry.h"
#include "CoreGraphics/CGPath.h"
#include "CoreText/CTLine.h"

#include <memory>
#include <optional>
#include <vector>

class NSTextContainer;
using NSTextContainerPtr = std::shared_ptr<NSTextContainer>;
class NSLayoutManager;
using NSLayoutManagerPtr = std::shared_ptr<NSLayoutManager>;

class NSTextContainer {
public:
  explicit NSTextContainer(CGSize size = {CGFLOAT_MAX, CGFLOAT_MAX}) : m_size(size) {}

  CGSize size() const { return m_size; }
  void setSize(CGSize size);
  // Space kept free at both ends of every line: 5 unless set.
  CGFloat lineFragmentPadding() const { return m_padding; }
  void setLineFragmentPadding(CGFloat padding);
  // 0: no limit.
  NSUInteger maximumNumberOfLines() const { return m_maximumNumberOfLines; }
  void setMaximumNumberOfLines(NSUInteger lines);
  NSLineBreakMode lineBreakMode() const { return m_lineBreakMode; }
  void setLineBreakMode(NSLineBreakMode mode);
  // Areas lines keep out of (their bounding boxes).
  const std::vector<CGPathRef> &exclusionPaths() const { return m_exclusionPaths; }
  void setExclusionPaths(const std::vector<CGPathRef> &paths);

  std::shared_ptr<NSLayoutManager> layoutManager() const { return m_layoutManager.lock(); }
  void setLayoutManager(const std::weak_ptr<NSLayoutManager> &manager) { m_layoutManager = manager; }

private:
  void changed();

  CGSize m_size;
  CGFloat m_padding = 5;
  NSUInteger m_maximumNumberOfLines = 0;
  NSLineBreakMode m_lineBreakMode = NSLineBreakByWordWrapping;
  std::vector<CGPathRef> m_exclusionPaths;
  std::weak_ptr<NSLayoutManager> m_layoutManager;
};

class NSLayoutManager : public std::enable_shared_from_this<NSLayoutManager> {
public:
  struct Line {
    CTLineRef line;
    NSRange range;    // characters, terminator included
    CGRect fragment;  // the line's whole band
    CGRect used;      // the text's part of it
    CGFloat baseline; // from the container's top
    // Where the line's own index space starts in the text: lines are typeset per paragraph, so
    // an edit elsewhere moves them without laying them out again.
    NSUInteger base = 0;
  };

  // The text to lay out (the text storage).
  NSAttributedStringPtr textStorage() const { return m_text; }
  void setTextStorage(const NSAttributedStringPtr &text);
  const std::vector<NSTextContainerPtr> &textContainers() const { return m_containers; }
  // One container is laid out; more are kept and not used.
  void addTextContainer(const NSTextContainerPtr &container);

  // Lays out again on the next query.
  void invalidateLayout() { m_valid = false; }
  // The text storage's report of an edit: `editedRange` is the new text's range, `delta` the
  // change in length. Only the paragraphs it touches are laid out again (the whole text when the
  // container has exclusions or a line limit).
  void processEditingForTextStorage(NSRange editedRange, NSInteger delta);
  // The characters the last layout pass laid out (the whole text, or the edited paragraphs).
  NSRange lastLaidOutRange() const { return m_lastLaidOut; }
  // The band of the container whose lines the last pass changed: the edited paragraphs' lines old
  // and new, down to the text's end when the lines after them moved; infinite after a whole pass.
  CGRect lastChangedRect() const {
    lines();
    return m_lastChanged;
  }
  const std::vector<Line> &lines() const;
  // How many times the text has been laid out (its lines taken from a kept layout included).
  NSUInteger layoutCount() const { return m_layoutCount; }
  // Lines laid out whole, of texts of every layout manager: a text laid out again as another
  // manager laid it out (equal text and attributes, container width, padding and break mode, no
  // height, line limit or exclusions) takes that manager's lines, kept, and lays nothing out.
  static quint64 layoutsMade();

  NSUInteger numberOfGlyphs() const { return m_text ? m_text->length() : 0; }
  NSRange glyphRangeForCharacterRange(NSRange characterRange, NSRange *actualCharacterRange) const;
  NSRange characterRangeForGlyphRange(NSRange glyphRange, NSRange *actualGlyphRange) const;
  // The laid-out characters (a line limit may leave some out).
  NSRange glyphRangeForTextContainer(const NSTextContainerPtr &container) const;
  CGRect usedRectForTextContainer(const NSTextContainerPtr &container) const;
  // The union of the range's parts on every line it spans.
  CGRect boundingRectForGlyphRange(NSRange glyphRange, const NSTextContainerPtr &container) const;
  CGRect lineFragmentRectForGlyphAtIndex(NSUInteger glyphIndex, NSRange *effectiveGlyphRange) const;
  // The character nearest the point: on the line whose band holds it (or the nearest line), at
  // the caret position closest to its x.
  NSUInteger characterIndexForPoint(CGPoint point, const NSTextContainerPtr &container,
                                    CGFloat *fractionOfDistanceBetweenInsertionPoints) const;
  // Where a line after the last one would begin.
  CGFloat endOfTextY() const {
    lines();
    return m_endY;
  }
  // The glyphs of the lines whose bands meet `rect`.
  NSRange glyphRangeForBoundingRect(CGRect rect, const NSTextContainerPtr &container) const;
  // The part of its line's band the text of a line uses.
  CGRect lineFragmentUsedRectForGlyphAtIndex(NSUInteger glyphIndex, NSRange *effectiveGlyphRange) const;
  // The line holding the character (the last line for the text's end); null when there is none.
  const Line *lineForCharacterIndex(NSUInteger index) const;
  // The x of the caret before the character, in the container's space.
  CGFloat caretOffsetForCharacterIndex(NSUInteger index) const;
  // The rectangle of the range's part on the first line it reaches.
  CGRect firstRectForGlyphRange(NSRange glyphRange) const;
  // Draws the lines holding the range with the container's top-left corner at `origin`.
  void drawGlyphsForGlyphRange(NSRange glyphRange, CGPoint origin) const;

private:
  void layOut() const;
  // Lays out the paragraphs of [from, to) from `y` into `out`; answers the y after them.
  CGFloat layOutParagraphs(NSUInteger from, NSUInteger to, CGFloat y, std::vector<Line> &out) const;
  bool laysOutWhole() const;
  // The key of the kept layout the text and container would share; none where none is kept.
  std::optional<QByteArray> keptLayoutKey() const;

  NSAttributedStringPtr m_text;
  std::vector<NSTextContainerPtr> m_containers;
  mutable std::vector<Line> m_lines;
  mutable bool m_valid = false;
  mutable NSUInteger m_layoutCount = 0;
  mutable NSRange m_lastLaidOut{0, 0};
  mutable CGRect m_lastChanged = CGRectInfinite;
  mutable CGFloat m_endY = 0; // the y after the last line
};
