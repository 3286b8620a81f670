#include "ALAsset.h"

ALAsset::ALAsset(NSURL url, const QString &path)
    : m_url(std::move(url)), m_representation(std::make_shared<ALAssetRepresentation>(path)) {}
