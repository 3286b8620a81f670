#pragma once
// An activity row of the post editor: the activity's data and whether its deep-link details show.

#include "LMRActivity.h"

class LMRListActivity;
using LMRListActivityPtr = std::shared_ptr<LMRListActivity>;

class LMRListActivity : public LMRActivity {
  LMR_MODEL_OBJECT(LMRListActivity)
public:
  LMRListActivity() = default;
  // The activity's writable properties copied over; the details hidden.
  static LMRListActivityPtr initWithActivity(const LMRActivityPtr &activity);

  LMR_BOOL_PROPERTY(showDeepLinkDetails, ShowDeepLinkDetails)

  bool hasMaterials() const { return !materialsList().isEmpty(); }
};
