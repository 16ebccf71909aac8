#include "core/lang/GroupNames.h"

#include "core/lang/Language.h"

QString ShownGroupName(int groupId, const QString& storedName) {
    // A name the user gave, even the same words on another group, stays as it is.
    if (groupId != kBuiltInGroupId || storedName != QLatin1String(kBuiltInGroupName))
        return storedName;
    return GetPromptText(900280, QStringLiteral("Default Group"));
}
