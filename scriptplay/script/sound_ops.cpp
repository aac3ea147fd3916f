/*
 * Thin forwards to the sample and speaker output; only the tone evaluates an operand.
 */
#include "scriptplay/script/sound_ops.h"

#include "scriptplay/base/samples.h"
#include "scriptplay/script/expr.h"

void op_sample_wait() { pcm_wait_end(); }
void op_speaker_tone() { spk_tone(expr_eval()); }
void op_speaker_off() { spk_off(); }
