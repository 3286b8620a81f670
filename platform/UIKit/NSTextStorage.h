#pragma once
// The text of a text view: an attributed string that tells its layout managers of each edit, so
// that they lay out again only the paragraphs it touched. Edits between beginEditing and
// endEditing are told once, as one range.

#include "NSAttributedString.h"

#include <memory>
#include <vector>

class NSLayoutManager;
class NSTextStorage;
using NSTextStoragePtr = std::shared_ptr<NSTextStorage>;

enum NSTextStorageEditActions : NSUInteger {
  NSTextStorageEditedAttributes = 1 << 0,
  NSTextStorageEditedCharacters = 1 << 1,
};

class NSTextStorage : public NSMutableAttributedString, public std::enable_shared_from_this<NSTextStorage> {
public:
  using NSMutableAttributedString::NSMutableAttributedString;

  const std::vector<std::weak_ptr<NSLayoutManager>> &layoutManagers() const { return m_layoutManagers; }
  // The manager lays out this storage from now on.
  void addLayoutManager(const std::shared_ptr<NSLayoutManager> &manager);
  void removeLayoutManager(const std::shared_ptr<NSLayoutManager> &manager);

  void beginEditing() { ++m_editingDepth; }
  void endEditing();
  // What the edits being gathered changed: the new text's range and the change in length.
  NSUInteger editedMask() const { return m_editedMask; }
  NSRange editedRange() const { return m_editedRange; }
  NSInteger changeInLength() const { return m_changeInLength; }
  // Records an edit of `range` (in the text before it) by `delta` characters.
  void editedRangeChangeInLength(NSUInteger mask, NSRange range, NSInteger delta);

  // The mutable string's edits, each told to the layout managers.
  void setAttributes(const QVariantMap &attributes, NSRange range);
  void addAttribute(const QString &name, const QVariant &value, NSRange range);
  void addAttributes(const QVariantMap &attributes, NSRange range);
  void removeAttribute(const QString &name, NSRange range);
  void replaceCharactersInRange(NSRange range, const QString &string);
  void appendAttributedString(const NSAttributedString &other);
  void insertAttributedStringAtIndex(const NSAttributedString &other, NSUInteger index);
  void replaceCharactersInRangeWithAttributedString(NSRange range, const NSAttributedString &other);
  void deleteCharactersInRange(NSRange range);
  // The whole text replaced.
  void setAttributedString(const NSAttributedString &other);

private:
  void processEditing();

  std::vector<std::weak_ptr<NSLayoutManager>> m_layoutManagers;
  int m_editingDepth = 0;
  NSUInteger m_editedMask = 0;
  NSRange m_editedRange{NSNotFound, 0};
  NSInteger m_changeInLength = 0;
};
