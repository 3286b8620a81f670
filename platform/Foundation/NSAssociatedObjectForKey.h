#pragma once
// Associated objects keyed by a string itself, beside the address-keyed and hash-keyed forms of
// NSObject: two different key strings never share a slot, whatever their hashes. Retained.

#include "NSObject.h"

#include <QString>
#include <QVariant>

// An invalid value removes the association.
void NSSetAssociatedObjectForKey(NSObject &object, const QString &key, const QVariant &value);
// Invalid when nothing is stored under the key.
QVariant NSAssociatedObjectForKey(const NSObject &object, const QString &key);
