#pragma once
// Alerts that answer to a block instead of a delegate.

#include "UIKit/UIAlertView.h"

#include <functional>

namespace ED {

// initWithTitle:message:cancelButtonTitle:selectedIndexHandler:otherButtonTitles: — the handler
// gets the index of the tapped button (0 the cancel button, then the others in order) once the
// alert has gone. Shown with show().
UIAlertViewPtr alertViewWithSelectedIndexHandler(const QString &title, const QString &message,
                                                 const QString &cancelButtonTitle,
                                                 std::function<void(NSInteger buttonIndex)> handler,
                                                 const QStringList &otherButtonTitles = {});

} // namespace ED
