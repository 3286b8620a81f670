#include "Shell/Controllers/KSAccountStore+SPI_KSAccountStore.h"

void ED::spi_reloadAccounts(KSAccountStore &accountStore) { accountStore.reloadAccounts(); }
