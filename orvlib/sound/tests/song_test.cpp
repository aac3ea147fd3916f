#include "orvlib/tests/lib_fixture.h"
