#include "EDAssetUploadStream.h"

EDAssetUploadStream::EDAssetUploadStream(const ALAssetPtr &asset)
    : EDUploadStream(asset->defaultRepresentation()->filename(), QStringLiteral("application/octet-stream"),
                     std::uint64_t(std::max<long long>(asset->defaultRepresentation()->size(), 0))),
      m_asset(asset), m_representation(asset->defaultRepresentation()) {}

NSInteger EDAssetUploadStream::readBody(char *buffer, NSUInteger maxLength, NSErrorPtr *error) {
  const std::uint64_t left = bodyLength() - currentPartOffset();
  const NSUInteger wanted = NSUInteger(std::min<std::uint64_t>(left, maxLength));
  NSErrorPtr failure;
  const NSUInteger got = m_representation->getBytes(buffer, (long long)currentPartOffset(), wanted, &failure);
  if (failure) {
    if (error) *error = failure;
    return -1;
  }
  return NSInteger(got);
}
