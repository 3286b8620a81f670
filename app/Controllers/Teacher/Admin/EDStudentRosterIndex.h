#pragma once
// What the Admin tab reads of each student of its roster: the state and the last name (with its
// case-folded form), read once per student and kept while the student's values stay the same
// (LMRModelObject::valuesStamp). The page list's counts, the full-course rule and the detail
// pane's sorted lists all come from it, so a roster of thousands is read through once per change
// rather than once per reader; a student whose state changed in place is read again, a student
// replaced at its place too.

#include "Teacher/LMRModelObjectStamps.h"
#include "Teacher/LMRStudent.h"

#include "Foundation/NSObjCRuntime.h"

#include <QChar>
#include <QHash>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

using EDStudentList = std::shared_ptr<std::vector<LMRStudentPtr>>;

class EDStudentRosterIndex {
public:
  // Brings the index up to the list: nothing is read while the same students stand in the same
  // places and no model object's value was written since the last look.
  void update(const EDStudentList &students) {
    const std::vector<LMRStudentPtr> none;
    const std::vector<LMRStudentPtr> &list = students ? *students : none;
    // Before any stamp or value is read: a write during the pass makes the next look check again.
    const quint64 latest = LMRModelObject_latestStamp();
    if (latest == m_checkedAt && sameStudents(list)) return;
    bool changed = list.size() != m_entries.size();
    std::vector<Entry> entries(list.size());
    std::optional<QHash<const LMRStudent *, std::size_t>> moved;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const LMRStudentPtr &student = list[i];
      Entry &entry = entries[i];
      entry.student = student;
      if (!student) {
        changed = changed || i >= m_entries.size() || m_entries[i].student;
        continue;
      }
      const quint64 stamp = student->valuesStamp();
      const Entry *known = i < m_entries.size() && m_entries[i].student == student ? &m_entries[i] : nullptr;
      if (!known) {
        if (!moved) {
          moved.emplace();
          for (std::size_t k = 0; k < m_entries.size(); ++k)
            if (m_entries[k].student) moved->insert(m_entries[k].student.get(), k);
        }
        if (const auto found = moved->constFind(student.get()); found != moved->cend()) known = &m_entries[*found];
        changed = true;
      }
      if (known && known->stamp == stamp) {
        entry = *known;
        continue;
      }
      changed = true;
      entry.stamp = stamp;
      entry.state = student->enrollmentState();
      entry.code = codeOf(entry.state);
      entry.lastName = student->lastName();
      entry.folded = folded(entry.lastName);
    }
    m_entries = std::move(entries);
    m_checkedAt = latest;
    if (!changed) return;
    m_counts.fill(0);
    m_otherCounts.clear();
    for (const Entry &entry : m_entries) {
      if (!entry.student) continue;
      if (entry.code == Other)
        ++m_otherCounts[entry.state];
      else
        ++m_counts[entry.code];
    }
    for (auto &order : m_sorted)
      order.reset();
  }

  NSUInteger count(const QString &state) const {
    const Code code = codeOf(state);
    return code == Other ? m_otherCounts.value(state) : m_counts[code];
  }

  // The students of the state by last name regardless of case, equal names in the roster's order;
  // a new list each time (its reader removes from it), nil when none is in the state.
  EDStudentList studentsInState(const QString &state) {
    const Code code = codeOf(state);
    std::vector<std::uint32_t> scratch;
    const std::vector<std::uint32_t> &order = code == Other ? (scratch = sortedIn(code, state)) : sorted(code);
    if (order.empty()) return nullptr;
    auto students = std::make_shared<std::vector<LMRStudentPtr>>();
    students->reserve(order.size());
    for (const std::uint32_t i : order)
      students->push_back(m_entries[i].student);
    return students;
  }

  // The name with each character case-folded alone, as a case-insensitive comparison folds it.
  static QString folded(const QString &name) {
    QString out(name.size(), Qt::Uninitialized);
    QChar *to = out.data();
    for (qsizetype i = 0; i < name.size(); ++i) {
      const QChar c = name.at(i);
      if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
        const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(c, name.at(i + 1)));
        *to++ = QChar::highSurrogate(f);
        *to++ = QChar::lowSurrogate(f);
        ++i;
      } else {
        *to++ = QChar(char16_t(QChar::toCaseFolded(char32_t(c.unicode()))));
      }
    }
    return out;
  }

  // As `a.compare(b, Qt::CaseInsensitive)` over the folded forms; where they first differ at a
  // surrogate, code point order may not be code unit order and the plain comparison decides.
  static int compareFolded(const QString &foldedA, const QString &foldedB, const QString &a, const QString &b) {
    const qsizetype n = std::min(foldedA.size(), foldedB.size());
    const QChar *x = foldedA.constData(), *y = foldedB.constData();
    qsizetype i = 0;
    while (i < n && x[i] == y[i])
      ++i;
    if (i == n) return foldedA.size() < foldedB.size() ? -1 : foldedA.size() > foldedB.size() ? 1 : 0;
    if (x[i].isSurrogate() || y[i].isSurrogate() || (i > 0 && x[i - 1].isHighSurrogate()))
      return a.compare(b, Qt::CaseInsensitive);
    return x[i].unicode() < y[i].unicode() ? -1 : 1;
  }

private:
  enum Code : std::uint8_t { Queued, Enrolled, Blocked, Other };
  struct Entry {
    // Held: a student freed and another made at its address is never taken for it.
    LMRStudentPtr student;
    quint64 stamp = 0;
    Code code = Other;
    QString state, lastName, folded;
  };

  static Code codeOf(const QString &state) {
    if (state == QLatin1String("ENROLLED")) return Enrolled;
    if (state == QLatin1String("QUEUED")) return Queued;
    if (state == QLatin1String("BLOCKED")) return Blocked;
    return Other;
  }

  bool sameStudents(const std::vector<LMRStudentPtr> &list) const {
    if (list.size() != m_entries.size()) return false;
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i] != m_entries[i].student) return false;
    return true;
  }

  const std::vector<std::uint32_t> &sorted(Code code) {
    std::optional<std::vector<std::uint32_t>> &order = m_sorted[code];
    if (!order) order = sortedIn(code, QString());
    return *order;
  }

  std::vector<std::uint32_t> sortedIn(Code code, const QString &state) const {
    std::vector<std::uint32_t> order;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
      if (m_entries[i].student && m_entries[i].code == code && (code != Other || m_entries[i].state == state))
        order.push_back(std::uint32_t(i));
    std::stable_sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
      const Entry &x = m_entries[a], &y = m_entries[b];
      return compareFolded(x.folded, y.folded, x.lastName, y.lastName) < 0;
    });
    return order;
  }

  std::vector<Entry> m_entries;
  // No stamp is 0: the first look always reads.
  quint64 m_checkedAt = 0;
  std::array<NSUInteger, 3> m_counts{};
  QHash<QString, NSUInteger> m_otherCounts;
  std::array<std::optional<std::vector<std::uint32_t>>, 3> m_sorted;
};

using EDStudentRosterIndexPtr = std::shared_ptr<EDStudentRosterIndex>;
