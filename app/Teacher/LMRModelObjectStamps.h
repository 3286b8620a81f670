#pragma once
// The newest values stamp any model object has had (LMRModelObject::valuesStamp): while it stays
// the same, no value of any model object was written.

#include <QtGlobal>

quint64 LMRModelObject_latestStamp();
