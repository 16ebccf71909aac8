#pragma once

// The name a group shows. A new settings database starts with one group, stored with its
// English name "Default Group"; until the user renames it, it shows in the chosen language
// (PROMPT text 900280), and its row is never rewritten just to translate it. Every other name is
// the user's and shows as stored. Any thread (the lookup is GetPromptText's).

#include <QString>

// Id and stored name of the group the database schema makes.
constexpr int kBuiltInGroupId = 1;
inline constexpr char kBuiltInGroupName[] = "Default Group";

// The text a group shows: storedName, or the built-in group's name in the chosen language.
QString ShownGroupName(int groupId, const QString& storedName);
