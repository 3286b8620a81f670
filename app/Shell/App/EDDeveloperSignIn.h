#pragma once
// Development: signs a store account in without asking, for running against the fixture server.
// The password is used for the one sign-in and never kept or logged.

#include <QString>

#include <functional>

// `done` runs on the main queue: YES once the account is the active one.
void EDDeveloperSignIn(const QString &accountName, const QString &password, std::function<void(bool signedIn)> done);
