#include "Controllers/Posts/EDRepliesTableDataController.h"

EDDiscussionReplyPtr EDRepliesTableDataController::replyForIndexPath(const NSIndexPath &) const { return nullptr; }
