#pragma once
// The local search: for one string, the courses, info pages, outline topics, posts, materials and
// user notes whose text holds it (ignoring case and diacritics), each scored by the weights of
// the criteria it matched and handed to a session. One operation per search on a queue of two; a
// new search cancels the running ones and takes a fresh queue.

#include "Controllers/Search/EDSearchSession.h"
#include "Controllers/Search/EDSearchSetup.h"

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSOperation.h"

#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EDSearchEngine {
public:
  using Completion = std::function<void(const EDSearchSessionPtr &session)>;

  // Main thread.
  static const std::shared_ptr<EDSearchEngine> &sharedInstance();
  EDSearchEngine() = default;
  ~EDSearchEngine();
  EDSearchEngine(const EDSearchEngine &) = delete;
  EDSearchEngine &operator=(const EDSearchEngine &) = delete;

  // Made on first use, two operations at a time.
  const NSOperationQueuePtr &searchQueue();
  // Options: "courseID" limits the search to that course. The completion runs once on the
  // search's thread with the ended session, unless the search was cancelled. Nothing for a null
  // string or an empty completion. Answers the session the search fills (null when none starts).
  EDSearchSessionPtr searchWithStringOptionsCompletionBlock(const QString &searchString, const QVariantMap &options,
                                                            Completion completion);
  // Cancels every search and drops the queue.
  void cancelSearches();

  // One setup's hits in the context (one per object, in no order); none when nothing matched.
  static std::optional<std::vector<EDSearchResultPtr>> searchWithSetupSearchStringInMOCSession(
      const EDSearchSetup &setup, const QString &searchString, const NSManagedObjectContextPtr &moc,
      const EDSearchSessionPtr &session);

  // The setups in their order: the two course setups (library only), then posts, materials, info
  // pages and outline topics.
  static std::vector<EDSearchSetup> courseSetups();
  static std::vector<EDSearchSetup> contentSetups(const QString &courseID);

private:
  NSOperationQueuePtr m_queue;
};
