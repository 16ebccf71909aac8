#pragma once

class COsTicker;

// The live pacing clock sleeps while no session wants its ticks. Whatever may make a live
// session want them (its open, decoding switched on, smooth mode set, a camera added) wakes it.
// Any thread.
void WakeVideoPacing();
// The clock to wake; nullptr before it is stopped, after which it is not touched again.
void SetVideoPacingClock(COsTicker* clock);
