#pragma once

// How long a stream's next open may take. The open deadline setting fails a source that answers
// but brings no picture; on a busy machine it can fail a healthy one too. So each stream that
// failed at its deadline gets a longer one at its next open (doubling, up to a minute, never
// below the setting), and a successful open returns it to the setting: a trickling source still
// fails fast at first. Pure; any thread.

// The longest deadline the doubling reaches (a setting above it stays as it is).
inline constexpr int kOpenDeadlineCapMs = 60000;

// The deadline of an open after failedAtDeadline opens in a row that ended at their deadline.
int OpenDeadlineMs(int settingMs, int failedAtDeadline);
