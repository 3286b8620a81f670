#include "Network/LMRResourceOperation.h"

#include "Shell/NSString+LMRAdditions.h"

NSURL LMRResourceOperation::URL() const {
  if (!m_URL) {
    if (LMR::isEmptyString(m_url)) return NSURL();
    m_URL = NSURL::URLWithString(m_url);
  }
  return *m_URL;
}
