#include "NSTextStorage.h"

#include "NSLayoutManager.h"

#include <algorithm>

void NSTextStorage::addLayoutManager(const std::shared_ptr<NSLayoutManager> &manager) {
  if (!manager) return;
  m_layoutManagers.push_back(manager);
  manager->setTextStorage(shared_from_this());
}

void NSTextStorage::removeLayoutManager(const std::shared_ptr<NSLayoutManager> &manager) {
  std::erase_if(m_layoutManagers, [&](const std::weak_ptr<NSLayoutManager> &m) {
    const auto locked = m.lock();
    return !locked || locked == manager;
  });
  if (manager && manager->textStorage().get() == this) manager->setTextStorage(nullptr);
}

void NSTextStorage::endEditing() {
  if (m_editingDepth == 0) return;
  if (--m_editingDepth == 0) processEditing();
}

void NSTextStorage::editedRangeChangeInLength(NSUInteger mask, NSRange range, NSInteger delta) {
  // The new text's range of this edit, merged with the edits gathered before it.
  const NSRange now{range.location, NSUInteger(std::max<NSInteger>(0, NSInteger(range.length) + delta))};
  if (m_editedRange.location == NSNotFound) {
    m_editedRange = now;
  } else {
    // Earlier ranges past this edit move with it.
    NSUInteger end = NSMaxRange(m_editedRange);
    if (end > range.location) end = NSUInteger(std::max<NSInteger>(NSInteger(range.location), NSInteger(end) + delta));
    const NSUInteger from = std::min(m_editedRange.location, now.location);
    m_editedRange = {from, std::max(end, NSMaxRange(now)) - from};
  }
  m_editedMask |= mask;
  m_changeInLength += delta;
  if (m_editingDepth == 0) processEditing();
}

void NSTextStorage::processEditing() {
  if (m_editedRange.location == NSNotFound) return;
  NSRange range = m_editedRange;
  range.location = std::min<NSUInteger>(range.location, length());
  range.length = std::min<NSUInteger>(range.length, length() - range.location);
  const NSInteger delta = m_changeInLength;
  m_editedRange = {NSNotFound, 0};
  m_changeInLength = 0;
  m_editedMask = 0;
  const auto managers = m_layoutManagers;
  for (const auto &m : managers)
    if (const auto manager = m.lock()) manager->processEditingForTextStorage(range, delta);
}

void NSTextStorage::setAttributes(const QVariantMap &attributes, NSRange range) {
  NSMutableAttributedString::setAttributes(attributes, range);
  editedRangeChangeInLength(NSTextStorageEditedAttributes, range, 0);
}

void NSTextStorage::addAttribute(const QString &name, const QVariant &value, NSRange range) {
  NSMutableAttributedString::addAttribute(name, value, range);
  editedRangeChangeInLength(NSTextStorageEditedAttributes, range, 0);
}

void NSTextStorage::addAttributes(const QVariantMap &attributes, NSRange range) {
  NSMutableAttributedString::addAttributes(attributes, range);
  editedRangeChangeInLength(NSTextStorageEditedAttributes, range, 0);
}

void NSTextStorage::removeAttribute(const QString &name, NSRange range) {
  NSMutableAttributedString::removeAttribute(name, range);
  editedRangeChangeInLength(NSTextStorageEditedAttributes, range, 0);
}

void NSTextStorage::replaceCharactersInRange(NSRange range, const QString &string) {
  NSMutableAttributedString::replaceCharactersInRange(range, string);
  editedRangeChangeInLength(NSTextStorageEditedCharacters | NSTextStorageEditedAttributes, range,
                            NSInteger(string.size()) - NSInteger(range.length));
}

void NSTextStorage::appendAttributedString(const NSAttributedString &other) {
  replaceCharactersInRangeWithAttributedString({length(), 0}, other);
}

void NSTextStorage::insertAttributedStringAtIndex(const NSAttributedString &other, NSUInteger index) {
  replaceCharactersInRangeWithAttributedString({index, 0}, other);
}

void NSTextStorage::replaceCharactersInRangeWithAttributedString(NSRange range, const NSAttributedString &other) {
  NSMutableAttributedString::replaceCharactersInRangeWithAttributedString(range, other);
  editedRangeChangeInLength(NSTextStorageEditedCharacters | NSTextStorageEditedAttributes, range,
                            NSInteger(other.length()) - NSInteger(range.length));
}

void NSTextStorage::deleteCharactersInRange(NSRange range) { replaceCharactersInRange(range, QString()); }

void NSTextStorage::setAttributedString(const NSAttributedString &other) {
  replaceCharactersInRangeWithAttributedString({0, length()}, other);
}
