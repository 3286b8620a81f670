#pragma once
// The names of the share sheet's built-in activities, as the items' sources are asked about them.

#include <QString>

inline const QString UIActivityTypePostToFacebook = QStringLiteral("com.zelvar.UIKit.activity.PostToFacebook");
inline const QString UIActivityTypePostToTwitter = QStringLiteral("com.zelvar.UIKit.activity.PostToTwitter");
inline const QString UIActivityTypePostToWeibo = QStringLiteral("com.zelvar.UIKit.activity.PostToWeibo");
inline const QString UIActivityTypeMessage = QStringLiteral("com.zelvar.UIKit.activity.Message");
inline const QString UIActivityTypeMail = QStringLiteral("com.zelvar.UIKit.activity.Mail");
inline const QString UIActivityTypePrint = QStringLiteral("com.zelvar.UIKit.activity.Print");
inline const QString UIActivityTypeCopyToPasteboard = QStringLiteral("com.zelvar.UIKit.activity.CopyToPasteboard");
inline const QString UIActivityTypeAssignToContact = QStringLiteral("com.zelvar.UIKit.activity.AssignToContact");
inline const QString UIActivityTypeSaveToCameraRoll = QStringLiteral("com.zelvar.UIKit.activity.SaveToCameraRoll");
inline const QString UIActivityTypeAddToReadingList = QStringLiteral("com.zelvar.UIKit.activity.AddToReadingList");
inline const QString UIActivityTypePostToFlickr = QStringLiteral("com.zelvar.UIKit.activity.PostToFlickr");
inline const QString UIActivityTypePostToVimeo = QStringLiteral("com.zelvar.UIKit.activity.PostToVimeo");
inline const QString UIActivityTypePostToTencentWeibo = QStringLiteral("com.zelvar.UIKit.activity.PostToTencentWeibo");
inline const QString UIActivityTypeSendwisp = QStringLiteral("com.zelvar.UIKit.activity.Sendwisp");
