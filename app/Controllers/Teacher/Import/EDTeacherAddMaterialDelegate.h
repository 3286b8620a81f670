#pragma once
// How the add-material screens report. They never call the screen that opened them back: each
// outcome is a named notification on the default centre whose object is the payload (a material,
// a feed, an error or nil; never the sender), and a screen that has gone away tells its opener
// through the one delegate message below, once its dismissal has finished.

#include "Teacher/LMRUploadManager.h"

#include "Foundation/NSNotificationCenter.h"

#include <functional>
#include <memory>

// The upload manager's two names ("didAddMaterial", "materialUpdateDidErrorNotification") come
// with LMRUploadManager.h.
extern const QString kEDDidSelectMaterialNotification;          // "didSelectMaterial": LMRMaterial or nil
extern const QString kEDMaterialAlreadyExistsNotification;      // "materialAlreadyExists": LMRMaterial
extern const QString kEDDidErrorOutNotification;                // "didErrorOut": NSError or nil
extern const QString kEDEditMetadataDidUpdateMaterialNotification; // "editMetadataDidUpdateMaterial"
extern const QString kEDRSSFeedDidUpdateNotification;           // "rssFeedDidUpdateNotification": LMRRSSFeed or nil
// Observed by the Materials tab; nothing posts it.
extern const QString kEDUploadTaskDidFinishNotification; // "uploadTaskDidFinish"

class EDTeacherAddMaterialDelegate {
public:
  virtual ~EDTeacherAddMaterialDelegate() = default;
  // Optional: the add-material screen this receiver opened has been dismissed.
  virtual void didDismissViewController() {}
};
using EDTeacherAddMaterialDelegateWeak = std::weak_ptr<EDTeacherAddMaterialDelegate>;

namespace EDMaterialImport {

// On the default centre, without user info.
void post(const QString &name, const NSNotificationObject &object = {});
// The delegate, when there still is one, hears didDismissViewController.
void tellDismissed(const EDTeacherAddMaterialDelegateWeak &delegate);
// An observation whose handler does its screen work on the main thread: at once when the post
// comes from the main thread, on a later turn of the main queue when it comes from another (the
// upload manager posts from its own). Remove the token when the screen leaves.
NSNotificationObserverToken observeOnMain(const QString &name, NSNotificationCallback handler);

} // namespace EDMaterialImport
