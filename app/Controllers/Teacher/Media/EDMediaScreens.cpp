#include "Controllers/Teacher/Media/EDMediaScreens.h"

#include "Controllers/Teacher/LMRPhotoUtil.h"

void EDMediaScreens::install() {
  LMRPhotoUtil::setMaker([] { return std::make_shared<LMRPhotoUtil>(); });
}
