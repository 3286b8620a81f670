#pragma once
// The status bar's spinner that tells the user the network is in use (the application's
// networkActivityIndicatorVisible). Main thread.

bool UIApplicationIsNetworkActivityIndicatorVisible();
void UIApplicationSetNetworkActivityIndicatorVisible(bool visible);
