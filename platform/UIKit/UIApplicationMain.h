#pragma once
// The application's entry: makes the principal application object and its delegate by class
// name, shows the host window, runs the launch and then the event loop until the window closes.

#include <QString>

#include <functional>
#include <memory>

class UIApplication;
class UIApplicationDelegate;

namespace platform {
class HostWindow;

using UIApplicationFactory = std::function<std::shared_ptr<UIApplication>()>;
using UIApplicationDelegateFactory = std::function<std::shared_ptr<UIApplicationDelegate>()>;
// Classes UIApplicationMain can make by name (the application registers its own before it runs).
void registerApplicationClass(const QString &name, UIApplicationFactory factory);
void registerApplicationDelegateClass(const QString &name, UIApplicationDelegateFactory factory);
// Runs once the Qt application exists, before the window and the launch: settings that need it
// (certificates) are applied here. A non-zero answer ends UIApplicationMain with that status.
void setApplicationWillLaunchHandler(std::function<int()> handler);
// Runs once the launch has returned and the first activation has begun (a screenshot, a script).
void setApplicationDidLaunchHandler(std::function<void(HostWindow &host)> handler);
} // namespace platform

// An empty principal class name makes a plain UIApplication; an unknown name ends the process
// with a message (exit status 1). Answers the event loop's exit status.
int UIApplicationMain(int argc, char **argv, const QString &principalClassName, const QString &delegateClassName);
