#pragma once
// Reading the store's accounts again.

#include "Store/KSAccountStore.h"

namespace ED {

void spi_reloadAccounts(KSAccountStore &accountStore);

} // namespace ED
