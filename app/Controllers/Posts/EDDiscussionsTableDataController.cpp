#include "Controllers/Posts/EDDiscussionsTableDataController.h"

NSUInteger EDDiscussionsTableDataController::numberOfRowsInSection(NSUInteger) const { return 0; }

EDDiscussionPtr EDDiscussionsTableDataController::discussionForIndexPath(const NSIndexPath &) const { return nullptr; }
