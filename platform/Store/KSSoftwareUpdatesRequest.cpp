#include "Store/KSSoftwareUpdatesRequest.h"

KSSoftwareUpdatesRequest::KSSoftwareUpdatesRequest(const KSSoftwareUpdatesContext &context)
    : m_forced(context.isForced()) {}
bool KSSoftwareUpdatesRequest::startWithResponseBlock(ResponseBlock) { return false; } // not built yet
void KSSoftwareUpdatesRequest::cancel() {}
void KSSoftwareUpdatesRequest::answer(const KSSoftwareUpdatesResponsePtr &) {}
