#pragma once

// Start with the desktop session: an XDG autostart entry
// "$XDG_CONFIG_HOME/autostart/OstrilaneZTXFenn.desktop" (~/.config when unset).
//
//   SetAutoStart(true, QCoreApplication::applicationFilePath());

#include <QString>

QString AutoStartFilePath();
bool IsAutoStartEnabled();
// Writes (enable) or removes the entry; executable is the absolute program path. false on failure.
bool SetAutoStart(bool enable, const QString& executable);
// Removes the entry of the earlier edition ("OstrilaneZTX.desktop"), if any.
void RemoveLegacyAutoStart();
