/*
 * Holds the single, zero-initialised instances of the three exchange records.
 */
#include "v32sim/files/exchange.h"

ControlPrefs control_prefs;
SimInRecord sim_in;
SimOutRecord sim_out;
