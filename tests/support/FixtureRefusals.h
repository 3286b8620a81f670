#pragma once
// Hosts whose services refuse a request outright when a route's fault says so: an error status,
// a refusal or a dropped connection answers the fault and the route's handler does not run, so
// nothing changes on the server. On other hosts a fault spoils the answer of a request the route
// has already carried out (a write whose answer is lost).

#include <QString>

namespace lumora::test {

class FixtureServer;

void refuseFaultedFixtureRequests(FixtureServer &server, const QString &host);

} // namespace lumora::test
