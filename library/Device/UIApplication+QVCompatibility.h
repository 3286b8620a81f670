#pragma once
// The application's Caches and Documents directories.

#include <QString>

namespace QV {

QString applicationCacheDirectory();
QString applicationDocumentsDirectory();

} // namespace QV
