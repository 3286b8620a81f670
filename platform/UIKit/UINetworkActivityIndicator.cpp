#include "UINetworkActivityIndicator.h"

namespace {
bool g_networkActivityIndicatorVisible = false;
}

bool UIApplicationIsNetworkActivityIndicatorVisible() { return g_networkActivityIndicatorVisible; }
void UIApplicationSetNetworkActivityIndicatorVisible(bool visible) { g_networkActivityIndicatorVisible = visible; }
