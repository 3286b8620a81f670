#include "Controllers/Teacher/Materials/EDMaterialNameIndex.h"

#include "Teacher/LMRModelObjectStamps.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <limits>

namespace {

QString EDMaterialNameIndex_foldedByICU(const QString &text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2 *decompose = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString s(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
  if (U_SUCCESS(status)) s = decompose->normalize(s, status);
  s.foldCase();
  QString out;
  out.reserve(s.length());
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    const int32_t next = s.moveIndex32(i, 1);
    if (u_charType(c) != U_NON_SPACING_MARK)
      for (int32_t k = i; k < next; ++k)
        out.append(QChar(s.charAt(k)));
    i = next;
  }
  return out;
}

// The fold of each character below the Armenian block that starts a decomposition segment of its
// own: a text made only of such characters decomposes piece by piece, and case folding and the
// dropping of marks go character by character, so its fold is its characters' folds in a row.
struct FoldTable {
  static constexpr char16_t kLimit = 0x0590;
  struct Entry {
    char16_t units[3] = {};
    quint8 size = 0xFF; // 0xFF: not folded alone
  };
  Entry entries[kLimit];
  FoldTable() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *decompose = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return;
    for (char16_t c = 0; c < kLimit; ++c) {
      if (!decompose->hasBoundaryBefore(c)) continue;
      const QString folded = EDMaterialNameIndex_foldedByICU(QString(QChar(c)));
      if (folded.size() > 3) continue;
      Entry &e = entries[c];
      e.size = quint8(folded.size());
      for (qsizetype k = 0; k < folded.size(); ++k)
        e.units[k] = folded[k].unicode();
    }
  }
};

} // namespace

QString EDMaterialNameIndex::folded(const QString &text) {
  static const FoldTable table;
  QString out(text.size(), Qt::Uninitialized);
  qsizetype used = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text[i].unicode();
    if (u >= FoldTable::kLimit || table.entries[u].size == 0xFF) return EDMaterialNameIndex_foldedByICU(text);
    const FoldTable::Entry &e = table.entries[u];
    // "ß" and a few others fold to more than one character.
    if (used + e.size > out.size()) out.resize(used + e.size + (text.size() - i - 1) * 3);
    char16_t *to = reinterpret_cast<char16_t *>(out.data()) + used;
    for (quint8 k = 0; k < e.size; ++k)
      to[k] = e.units[k];
    used += e.size;
  }
  out.truncate(used);
  return out;
}

void EDMaterialNameIndex::clear() {
  m_names.clear();
  m_checkedOnce = false;
  m_starts.clear();
  m_places.clear();
}

void EDMaterialNameIndex::update(const QList<LMRMaterialPtr> &materials) {
  // Before the names are read: a write during the pass makes the next one check again.
  const quint64 latest = LMRModelObject_latestStamp();
  const std::size_t count = std::size_t(materials.size());
  bool same = m_checkedOnce && latest == m_checked && m_names.size() == count;
  // A list reordered or refilled with the same objects writes nothing.
  for (std::size_t i = 0; same && i < count; ++i)
    same = m_names[i].material == materials[qsizetype(i)].get();
  if (same) return;
  m_names.resize(count);
  Moved moved;
  bool changed = false;
  for (std::size_t i = 0; i < count; ++i)
    changed = refresh(qsizetype(i), materials[qsizetype(i)].get(), moved) || changed;
  m_checked = latest;
  m_checkedOnce = true;
  if (changed || m_starts.empty()) fillBuckets();
}

// Whether the place's fold changed. `moved`: the names kept before, by material, once a material
// is found at another place (an insertion or a new order moves the rest).
bool EDMaterialNameIndex::refresh(qsizetype index, const LMRMaterial *material, Moved &moved) {
  Name &known = m_names[std::size_t(index)];
  if (!material) {
    const bool changed = known.material || !known.folded.isEmpty();
    known = {};
    return changed;
  }
  // Read before the name: a write after it shows as a newer stamp next time.
  const quint64 stamp = material->valuesStamp();
  if (known.material == material && known.stamp == stamp) return false;
  if (known.material != material) {
    if (!moved) {
      moved.emplace();
      for (const auto &kept : m_names)
        if (kept.material) moved->insert(kept.material, kept);
    }
    if (const auto found = moved->constFind(material); found != moved->cend() && found->stamp == stamp) {
      const bool changed = found->folded != known.folded;
      known = *found;
      return changed;
    }
  }
  QString fold = folded(material->name());
  const bool changed = fold != known.folded;
  known = {material, stamp, std::move(fold)};
  return changed;
}

void EDMaterialNameIndex::fillBuckets() {
  // Counted first, then placed: each name once per bucket, in order.
  m_starts.assign(kBuckets + 1, 0);
  std::vector<quint32> last(kBuckets, std::numeric_limits<quint32>::max());
  const auto eachPair = [&](auto &&take) {
    for (quint32 p = 0; p < quint32(m_names.size()); ++p) {
      const QString &s = m_names[p].folded;
      const char16_t *c = reinterpret_cast<const char16_t *>(s.constData());
      for (qsizetype k = 0; k + 1 < s.size(); ++k) {
        const quint32 b = bucketOf(c[k], c[k + 1]);
        if (last[b] == p) continue;
        last[b] = p;
        take(b, p);
      }
    }
  };
  eachPair([&](quint32 b, quint32) { ++m_starts[b + 1]; });
  for (quint32 b = 0; b < kBuckets; ++b)
    m_starts[b + 1] += m_starts[b];
  m_places.resize(m_starts[kBuckets]);
  std::vector<quint32> next(m_starts.begin(), m_starts.end() - 1);
  std::fill(last.begin(), last.end(), std::numeric_limits<quint32>::max());
  eachPair([&](quint32 b, quint32 p) { m_places[next[b]++] = p; });
}

void EDMaterialNameIndex::find(const QString &needle, std::vector<qsizetype> &places) const {
  places.clear();
  if (needle.isEmpty()) return;
  if (needle.size() == 1 || m_starts.empty()) {
    for (std::size_t p = 0; p < m_names.size(); ++p)
      if (m_names[p].folded.contains(needle)) places.push_back(qsizetype(p));
    return;
  }
  // Every name holding the needle holds each of its pairs: the smallest of their buckets is enough.
  const char16_t *c = reinterpret_cast<const char16_t *>(needle.constData());
  quint32 best = bucketOf(c[0], c[1]);
  for (qsizetype k = 1; k + 1 < needle.size(); ++k) {
    const quint32 b = bucketOf(c[k], c[k + 1]);
    if (m_starts[b + 1] - m_starts[b] < m_starts[best + 1] - m_starts[best]) best = b;
  }
  for (quint32 i = m_starts[best]; i < m_starts[best + 1]; ++i) {
    const quint32 p = m_places[i];
    if (m_names[p].folded.contains(needle)) places.push_back(qsizetype(p));
  }
}
