#pragma once
// The routes over a scenario's own students, media and feeds: the student services
// (StudentFixtureRoutes) from FixtureScenario::students(), the content host (MediaFixtureRoutes)
// from media(), the feed host (feeds.other.test, http) answering each of the scenario's "feeds"
// by its path (404 for any other), the web host (www.lumora.test) answering the scenario's "web"
// pages the same way, and the directory's lockup of an enrolment code
// (/Servalon/QXDirectory.svx/ra/directory/courses/<code>/lockup: the code's course and join URL,
// its art and visibility when set). What a loaded scenario needs besides the store, the directory and the key/value routes.

#include "FixtureServer.h"
#include "StoreFixtureRoutes.h"

#include <vector>

namespace lumora::test {

void addScenarioContentRoutes(FixtureServer &server,
                              std::vector<StoreFixtureAccount> accounts = {defaultStoreFixtureAccount()});

// http://feeds.other.test<path>
QString scenarioFeedURL(const QString &path);

} // namespace lumora::test
