#pragma once
// The materials' names as the materials search folds them (case and diacritics gone), by place in
// the list, with each name's pairs of neighbouring characters in buckets: a query of two or more
// characters reads only the names in the bucket of its rarest pair. A name is folded again once its
// material's values stamp changed (LMRModelObject::valuesStamp); a material that moved keeps its
// fold.

#include "Teacher/LMRMaterial.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

class EDMaterialNameIndex {
public:
  // Decomposed, fully case-folded ("ß" is "ss"), non-spacing marks dropped.
  static QString folded(const QString &text);

  // Follows the list as it is now.
  void update(const QList<LMRMaterialPtr> &materials);
  // The places, in order, whose folded name holds `needle` (already folded); as of the last update.
  void find(const QString &needle, std::vector<qsizetype> &places) const;
  void clear();

private:
  struct Name {
    const LMRMaterial *material = nullptr;
    quint64 stamp = 0;
    QString folded;
  };
  using Moved = std::optional<QHash<const LMRMaterial *, Name>>;
  bool refresh(qsizetype index, const LMRMaterial *material, Moved &moved);
  void fillBuckets();
  static quint32 bucketOf(char16_t a, char16_t b) { return ((quint32(a) << 16 | b) * 2654435761u) >> 20; }
  static constexpr quint32 kBuckets = 4096;

  std::vector<Name> m_names;
  // The newest stamp of all model objects when the names were last checked: while it stays, no
  // material can have been written.
  quint64 m_checked = 0;
  bool m_checkedOnce = false;
  // Bucket b holds the places m_places[m_starts[b]] up to m_starts[b + 1], each once, in order.
  std::vector<quint32> m_starts;
  std::vector<quint32> m_places;
};
