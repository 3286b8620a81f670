#include "MediaBackend.h"

#include "AVFoundation/QtMultimediaBackend.h"

std::shared_ptr<MediaBackend> MediaBackend::makeSubstitute() { return std::make_shared<QtMultimediaBackend>(); }
