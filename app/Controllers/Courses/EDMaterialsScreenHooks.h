#pragma once
// What the materials screens ask of subsystems that are not part of this build yet: the root
// facade (opening and playing materials, the store sheet), the shared player and the search
// session. Each is a hook their owners set when they land; unset, a call logs once and does what
// the screens do when the answer is nil (nothing plays, nothing opens, no highlight).

#include "CoreData/NSManagedObjectID.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSURL.h"
#include "UIKit/UIImage.h"

#include <QString>

#include <functional>
#include <memory>

class EDMaterial;
class UIViewController;

// Player states of the shared player.
enum EDMaterialsPlayerState : NSInteger {
  EDMaterialsPlayerStateNone = 0,
  EDMaterialsPlayerStateStopped = 1,
  EDMaterialsPlayerStatePlaying = 2,
  EDMaterialsPlayerStatePaused = 3,
};

struct EDMaterialsScreenHooks {
  // EDRootViewController.
  std::function<bool(const std::shared_ptr<EDMaterial> &)> isPlayingMaterial;
  std::function<bool()> isPlaying;
  std::function<void(const std::shared_ptr<EDMaterial> &)> presentMaterial;
  std::function<void(const std::shared_ptr<EDMaterial> &)> presentStoreSheet;
  // Shows the course library (the open course went away).
  std::function<void()> showLibrary;
  // EDLibraryViewController sharedInstance imageForKey:size:completionBlock:queue: (main queue).
  std::function<void(const QString &key, CGSize size, std::function<void(const UIImagePtr &)> completion)> coverImage;
  // A store page of a URL pushed on the phone; nil: none.
  std::function<std::shared_ptr<UIViewController>(const NSURL &)> makeStorePage;
  // QVAVPlayer sharedPlayer: none without a player.
  std::function<bool()> hasPlayer;
  std::function<EDMaterialsPlayerState()> playerState;
  std::function<void()> play;
  std::function<void()> pause;
  // EDSearchViewController sharedController recentSearchSession.
  std::function<QString(int resultType, const QString &assetID)> highlightStringForResultType;
  std::function<void(bool)> setSuspendClearingSearchURL;

  static EDMaterialsScreenHooks &shared();
};

namespace EDMaterialsScreen {
bool isPlayingMaterial(const std::shared_ptr<EDMaterial> &material);
bool rootIsPlaying();
void presentMaterial(const std::shared_ptr<EDMaterial> &material);
void presentStoreSheet(const std::shared_ptr<EDMaterial> &material);
void showLibrary();
// Without the cover cache the completion gets nil at once.
void coverImage(const QString &key, CGSize size, std::function<void(const UIImagePtr &)> completion);
std::shared_ptr<UIViewController> makeStorePage(const NSURL &url);
bool hasPlayer();
EDMaterialsPlayerState playerState();
void play();
void pause();
// Nil when the search did not lead here.
QString searchHighlightString(const QString &materialID);
void resumeClearingSearchURL();
} // namespace EDMaterialsScreen
