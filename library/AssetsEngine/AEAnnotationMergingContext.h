#pragma once
// A screen's own context on the shared annotation store that shows what others change: the saves
// of the store's other contexts and the provider's cloud updates are merged into it on the queue
// current when it is made. The screen keeps the tokens and removes them when it goes.

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSNotificationCenter.h"

#include <vector>

// Nil (and no observers) when the store gives no context.
NSManagedObjectContextPtr AENewMergingAnnotationContext(std::vector<NSNotificationObserverToken> &observers);
