// ALSA's own messages, which Allegro's sound driver sets off: a machine with
// no sound card gets sixteen lines of them on stderr at every start. The game
// says in its own words that it plays without sound; its --verbose lines show
// ALSA's after "bolvex: ALSA: ". Linux only: elsewhere there is no ALSA.
#pragma once

// Before the sound is started.
void keep_alsa_messages_off_stderr();
