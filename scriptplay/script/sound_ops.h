// The script commands of the sample output and the speaker: DC waits
// until the sample has played, E2 sounds the speaker at the frequency of
// its expression, E3 switches it off.
#pragma once

void op_sample_wait();   // DC
void op_speaker_tone();  // E2
void op_speaker_off();   // E3
