#pragma once

#include <QString>

namespace coredata {

// In the did-change of a merge: the updated objects whose saved columns (attributes and to-one
// references) equal what the context held, so that only their to-many sets can have changed.
// Readers of the change that depend on column values may pass them over.
inline const QString kMergedWithSameColumnsKey = QStringLiteral("_coredataMergedWithSameColumns");

} // namespace coredata
