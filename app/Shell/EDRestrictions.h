#pragma once
// The device restrictions the application obeys (explicit content, installing applications, the
// book store), as the platform's restrictions service reports them.

bool EDExplicitContentAllowed();
bool EDAppInstallationAllowed();
bool EDBookstoreAllowed();
