/*
 * Gives the base's empty answers, which a subclass with real rows overrides.
 */
#include "Controllers/Posts/EDPostsTableDataController.h"

EDPostDataSourcePtr EDPostsTableDataController::postForIndexPath(const NSIndexPath &) const { return nullptr; }

NSUInteger EDPostsTableDataController::numberOfRowsInSection(NSUInteger) const { return 0; }
