#include "NSAttributedString.h"

#include "Foundation/NSException.h"

#include <algorithm>

NSAttributedString::NSAttributedString(const QString &string, const QVariantMap &attributes) : m_string(string) {
  if (!string.isEmpty()) m_runs.push_back({0, NSUInteger(string.size()), attributes});
}

void NSAttributedString::checkRange(NSRange range) const {
  if (range.location > length() || range.length > length() - range.location) {
    NSException::raise(
        NSRangeException,
        QStringLiteral("Range %1 out of bounds; string length %2").arg(NSStringFromRange(range)).arg(length()));
  }
}

QVariantMap NSAttributedString::attributesAtIndex(NSUInteger index, NSRange *effectiveRange) const {
  if (index >= length()) {
    NSException::raise(NSRangeException,
                       QStringLiteral("Index %1 out of bounds; string length %2").arg(index).arg(length()));
  }
  for (const Run &r : m_runs) {
    if (index < r.location + r.length) {
      if (effectiveRange) *effectiveRange = {r.location, r.length};
      return r.attributes;
    }
  }
  return {};
}

QVariant NSAttributedString::attributeAtIndex(const QString &name, NSUInteger index, NSRange *effectiveRange) const {
  const QVariantMap attributes = attributesAtIndex(index, nullptr);
  const QVariant value = attributes.value(name);
  if (effectiveRange) {
    // The longest stretch around the index where the attribute has this value.
    NSUInteger start = index, end = index + 1;
    for (const Run &r : m_runs) {
      if (r.location + r.length <= index || r.location > index) continue;
      start = r.location;
      end = r.location + r.length;
    }
    for (auto it = m_runs.rbegin(); it != m_runs.rend(); ++it) {
      if (it->location + it->length == start && it->attributes.value(name) == value) start = it->location;
    }
    for (const Run &r : m_runs) {
      if (r.location == end && r.attributes.value(name) == value) end = r.location + r.length;
    }
    *effectiveRange = {start, end - start};
  }
  return value;
}

NSRange paragraphRangeForRange(const QString &s, NSRange range) {
  const qsizetype n = s.size();
  qsizetype start = qsizetype(std::min<NSUInteger>(range.location, NSUInteger(n)));
  // Between the CR and LF of one terminator: that terminator's paragraph.
  if (start > 0 && start < n && s.at(start) == u'\n' && s.at(start - 1) == u'\r') --start;
  while (start > 0 && !isParagraphSeparator(s.at(start - 1)))
    --start;
  qsizetype end = qsizetype(std::min<NSUInteger>(NSMaxRange(range), NSUInteger(n)));
  // A range ending just after a terminator (and not empty) stays in that paragraph.
  if (range.length > 0 && end > start && isParagraphSeparator(s.at(end - 1)) &&
      !(s.at(end - 1) == u'\r' && end < n && s.at(end) == u'\n'))
    return {NSUInteger(start), NSUInteger(end - start)};
  while (end < n && !isParagraphSeparator(s.at(end)))
    ++end;
  if (end < n) end += (s.at(end) == u'\r' && end + 1 < n && s.at(end + 1) == u'\n') ? 2 : 1;
  return {NSUInteger(start), NSUInteger(end - start)};
}

void NSAttributedString::enumerateAttributesInRange(
    NSRange range, NSAttributedStringEnumerationOptions options,
    const std::function<void(const QVariantMap &, NSRange, bool *stop)> &block) const {
  checkRange(range);
  // A snapshot: the block may edit a mutable receiver.
  std::vector<std::pair<QVariantMap, NSRange>> stretches;
  for (const Run &r : m_runs) {
    const NSRange overlap = NSIntersectionRange({r.location, r.length}, range);
    if (overlap.length > 0) stretches.push_back({r.attributes, overlap});
  }
  if (options & NSAttributedStringEnumerationReverse) std::reverse(stretches.begin(), stretches.end());
  bool stop = false;
  for (const auto &[attributes, r] : stretches) {
    block(attributes, r, &stop);
    if (stop) break;
  }
}

void NSAttributedString::enumerateAttributeInRange(
    const QString &name, NSRange range, NSAttributedStringEnumerationOptions options,
    const std::function<void(const QVariant &, NSRange, bool *stop)> &block) const {
  checkRange(range);
  const bool merge = !(options & NSAttributedStringEnumerationLongestEffectiveRangeNotRequired);
  std::vector<std::pair<QVariant, NSRange>> stretches;
  for (const Run &r : m_runs) {
    const NSRange overlap = NSIntersectionRange({r.location, r.length}, range);
    if (overlap.length == 0) continue;
    const QVariant value = r.attributes.value(name);
    if (merge && !stretches.empty() && stretches.back().first == value &&
        NSMaxRange(stretches.back().second) == overlap.location)
      stretches.back().second.length += overlap.length;
    else
      stretches.push_back({value, overlap});
  }
  if (options & NSAttributedStringEnumerationReverse) std::reverse(stretches.begin(), stretches.end());
  bool stop = false;
  for (const auto &[value, r] : stretches) {
    block(value, r, &stop);
    if (stop) break;
  }
}

NSAttributedStringPtr NSAttributedString::attributedSubstringFromRange(NSRange range) const {
  checkRange(range);
  auto sub = std::make_shared<NSAttributedString>(m_string.mid(qsizetype(range.location), qsizetype(range.length)));
  sub->m_runs.clear();
  for (const Run &r : m_runs) {
    const NSRange overlap = NSIntersectionRange({r.location, r.length}, range);
    if (overlap.length == 0) continue;
    sub->m_runs.push_back({overlap.location - range.location, overlap.length, r.attributes});
  }
  return sub;
}

bool NSAttributedString::isEqualToAttributedString(const NSAttributedString &other) const {
  if (m_string != other.m_string || m_runs.size() != other.m_runs.size()) return false;
  for (size_t i = 0; i < m_runs.size(); ++i) {
    const Run &a = m_runs[i], &b = other.m_runs[i];
    if (a.location != b.location || a.length != b.length || a.attributes != b.attributes) return false;
  }
  return true;
}

NSMutableAttributedStringPtr NSAttributedString::mutableCopy() const {
  auto copy = std::make_shared<NSMutableAttributedString>(QString());
  static_cast<NSAttributedString &>(*copy) = *this;
  return copy;
}

namespace {

// Joins equal neighbours and drops empty runs among runs [from, to) and the run on each side: an
// edit changes runs only there, and merging the whole string at each edit costs a keystroke time
// in proportion to the text.
void mergeRunsAround(std::vector<NSAttributedString::Run> &runs, size_t from, size_t to) {
  from = from > 0 ? from - 1 : 0;
  to = std::min(to + 1, runs.size());
  if (from >= to) return;
  size_t out = from;
  for (size_t i = from; i < to; ++i) {
    if (runs[i].length == 0) continue;
    if (out > from && runs[out - 1].attributes == runs[i].attributes) {
      runs[out - 1].length += runs[i].length;
      continue;
    }
    if (out != i) runs[out] = std::move(runs[i]);
    ++out;
  }
  runs.erase(runs.begin() + qsizetype(out), runs.begin() + qsizetype(to));
}

} // namespace

size_t NSAttributedString::splitAt(NSUInteger index) {
  // Runs cover the string in order: the last run starting at or before the index holds it.
  auto after = std::upper_bound(m_runs.begin(), m_runs.end(), index,
                                [](NSUInteger at, const Run &run) { return at < run.location; });
  if (after == m_runs.begin()) return 0;
  size_t i = size_t(after - m_runs.begin()) - 1;
  while (i > 0 && m_runs[i - 1].location == index)
    --i;
  Run &r = m_runs[i];
  if (r.location == index) return i;
  if (index < r.location + r.length) {
    Run tail{index, r.location + r.length - index, r.attributes};
    r.length = index - r.location;
    m_runs.insert(m_runs.begin() + qsizetype(i) + 1, tail);
    return i + 1;
  }
  return i + 1;
}

void NSAttributedString::mergeRuns() {
  std::vector<Run> merged;
  for (Run &r : m_runs) {
    if (r.length == 0) continue;
    if (!merged.empty() && merged.back().attributes == r.attributes)
      merged.back().length += r.length;
    else
      merged.push_back(std::move(r));
  }
  m_runs = std::move(merged);
}

void NSMutableAttributedString::editRange(NSRange range, const std::function<void(QVariantMap &)> &edit) {
  checkRange(range);
  if (range.length == 0) return;
  const size_t first = splitAt(range.location);
  const size_t last = splitAt(NSMaxRange(range));
  for (size_t i = first; i < last; ++i)
    edit(m_runs[i].attributes);
  mergeRunsAround(m_runs, first, last);
}

void NSMutableAttributedString::setAttributes(const QVariantMap &attributes, NSRange range) {
  editRange(range, [&](QVariantMap &a) { a = attributes; });
}

void NSMutableAttributedString::addAttribute(const QString &name, const QVariant &value, NSRange range) {
  editRange(range, [&](QVariantMap &a) { a.insert(name, value); });
}

void NSMutableAttributedString::addAttributes(const QVariantMap &attributes, NSRange range) {
  editRange(range, [&](QVariantMap &a) { a.insert(attributes); });
}

void NSMutableAttributedString::removeAttribute(const QString &name, NSRange range) {
  editRange(range, [&](QVariantMap &a) { a.remove(name); });
}

void NSMutableAttributedString::replaceCharactersInRange(NSRange range, const QString &string) {
  checkRange(range);
  QVariantMap attributes;
  if (length() > 0)
    attributesAtIndex(range.location < length() ? range.location : (range.location > 0 ? range.location - 1 : 0),
                      nullptr)
        .swap(attributes);
  // Cut the replaced characters out of the runs, then put the new text in as one run.
  const size_t first = splitAt(range.location);
  const size_t last = splitAt(NSMaxRange(range));
  m_runs.erase(m_runs.begin() + qsizetype(first), m_runs.begin() + qsizetype(last));
  const qsizetype delta = string.size() - qsizetype(range.length);
  for (size_t i = first; i < m_runs.size(); ++i)
    m_runs[i].location = NSUInteger(qsizetype(m_runs[i].location) + delta);
  if (!string.isEmpty())
    m_runs.insert(m_runs.begin() + qsizetype(first), {range.location, NSUInteger(string.size()), attributes});
  m_string.replace(qsizetype(range.location), qsizetype(range.length), string);
  mergeRunsAround(m_runs, first, first + (string.isEmpty() ? 0 : 1));
}

void NSMutableAttributedString::appendAttributedString(const NSAttributedString &other) {
  const NSUInteger offset = length();
  m_string += other.string();
  const size_t before = m_runs.size();
  for (const Run &r : other.runs())
    m_runs.push_back({r.location + offset, r.length, r.attributes});
  mergeRunsAround(m_runs, before, m_runs.size());
}

void NSMutableAttributedString::replaceCharactersInRangeWithAttributedString(NSRange range,
                                                                             const NSAttributedString &other) {
  checkRange(range);
  const size_t first = splitAt(range.location);
  const size_t last = splitAt(NSMaxRange(range));
  m_runs.erase(m_runs.begin() + qsizetype(first), m_runs.begin() + qsizetype(last));
  const qsizetype delta = qsizetype(other.length()) - qsizetype(range.length);
  for (size_t i = first; i < m_runs.size(); ++i)
    m_runs[i].location = NSUInteger(qsizetype(m_runs[i].location) + delta);
  std::vector<Run> inserted;
  for (const Run &r : other.runs())
    inserted.push_back({r.location + range.location, r.length, r.attributes});
  m_runs.insert(m_runs.begin() + qsizetype(first), inserted.begin(), inserted.end());
  m_string.replace(qsizetype(range.location), qsizetype(range.length), other.string());
  mergeRunsAround(m_runs, first, first + inserted.size());
}

void NSMutableAttributedString::insertAttributedStringAtIndex(const NSAttributedString &other, NSUInteger index) {
  replaceCharactersInRangeWithAttributedString({index, 0}, other);
}

void NSMutableAttributedString::deleteCharactersInRange(NSRange range) { replaceCharactersInRange(range, QString()); }
