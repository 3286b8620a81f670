#include "ALAssetsGroup.h"

ALAssetsGroup::ALAssetsGroup(QString folderName, std::vector<ALAssetPtr> assets)
    : m_name(std::move(folderName)), m_assets(std::move(assets)), m_filter(ALAssetsFilter::allAssets()) {}

QVariant ALAssetsGroup::valueForProperty(const QString &property) const {
  if (property == ALAssetsGroupPropertyName)
    return m_name == ALAssetsSavedPhotosFolder ? QStringLiteral("Camera Roll") : m_name;
  if (property == ALAssetsGroupPropertyType)
    return m_name == ALAssetsSavedPhotosFolder ? ALAssetsGroupSavedPhotos : ALAssetsGroupAlbum;
  if (property == ALAssetsGroupPropertyPersistentID) return m_name;
  return {};
}

void ALAssetsGroup::setAssetsFilter(const ALAssetsFilterPtr &filter) {
  m_filter = filter ? filter : ALAssetsFilter::allAssets();
}

std::vector<ALAssetPtr> ALAssetsGroup::shownAssets() const {
  if (m_filter->kind() == ALAssetsFilter::Kind::All) return m_assets;
  std::vector<ALAssetPtr> shown;
  for (const auto &asset : m_assets) {
    const QString type = asset->valueForProperty(ALAssetPropertyType).toString();
    if (m_filter->kind() == ALAssetsFilter::Kind::All ||
        (m_filter->kind() == ALAssetsFilter::Kind::Photos && type == ALAssetTypePhoto) ||
        (m_filter->kind() == ALAssetsFilter::Kind::Videos && type == ALAssetTypeVideo))
      shown.push_back(asset);
  }
  return shown;
}

long ALAssetsGroup::numberOfAssets() const { return long(shownAssets().size()); }

UIImagePtr ALAssetsGroup::posterImage() const {
  const auto shown = shownAssets();
  return shown.empty() ? nullptr : shown.front()->thumbnail();
}

void ALAssetsGroup::enumerateAssetsUsingBlock(const EnumerationBlock &block) const {
  if (!block) return;
  long index = 0;
  for (const auto &asset : shownAssets()) {
    bool stop = false;
    block(asset, index++, &stop);
    if (stop) return;
  }
  bool stop = false;
  block(nullptr, -1, &stop);
}
