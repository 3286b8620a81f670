#pragma once
// Posted by a coordinator (the object) after a store was attached or removed, outside its lock;
// the user info lists the stores' paths under one of the two keys.

#include <QString>

inline const QString NSPersistentStoreCoordinatorStoresDidChangeNotification =
    QStringLiteral("NSPersistentStoreCoordinatorStoresDidChangeNotification");
inline const QString NSAddedPersistentStoresKey = QStringLiteral("added");
inline const QString NSRemovedPersistentStoresKey = QStringLiteral("removed");
