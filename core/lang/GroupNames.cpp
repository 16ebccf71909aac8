#include "core/lang/GroupNames.h"

#include "core/lang/Language.h"

bool IsBuiltInGroupName(int groupId, const QString& storedName) {
    return groupId == kBuiltInGroupId && storedName == QLatin1String(kBuiltInGroupName);
}

QString ShownGroupName(int groupId, const QString& storedName) {
    if (!IsBuiltInGroupName(groupId, storedName))
        return storedName;
    return GetPromptText(900280, QStringLiteral("Default Group"));
}
