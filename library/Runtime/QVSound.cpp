#include "QVSound.h"

#include "Foundation/NSLog.h"

#include <mutex>

namespace {

// The interface kit's sound files and a system sound player are not part of this platform, so
// the sounds are silent; say so once rather than pretend.
void play(const char *name) {
  static std::once_flag once;
  std::call_once(once,
                 [name] { NSLog(QStringLiteral("QVSound: system sounds are not available; \"%s\" is silent"), name); });
}

} // namespace

void QVSound::tink() { play("Tink"); }
void QVSound::tock() { play("Tock"); }
void QVSound::click() { play("iPod Click"); }
