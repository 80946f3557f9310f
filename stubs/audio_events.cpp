// Stand-in for the audio event ring until the audio issue builds it: the
// records are dropped.
#include "audio/audio_events.h"

void psx_audio_event_record(uint32_t, uint32_t, uint32_t) {}
