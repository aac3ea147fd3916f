// The divide-overflow trap: a handler on interrupt 0 that makes an
// overflowing division succeed by halving the dividend until the quotient
// fits. Host divisions cannot fault, so the divisions that rely on the
// trap call the helpers below, which give the quotient the handler would.
#pragma once
#include "pc/core/farptr.h"
#include "pc/core/regs.h"

#include <cstdint>

extern uint8_t divtrap_installed;
extern pc::FarPtr divtrap_old_vector;

void divtrap_install();
void divtrap_remove();
void divtrap_handler(pc::Regs& r);

// 32 by 16 bits, signed and unsigned; 16 by 8 bits, signed and unsigned.
// A zero divisor gives the saturated quotient with the dividend's sign,
// and 0 for 0 / 0.
int16_t divtrap_idiv(int32_t dividend, int16_t divisor);
uint16_t divtrap_div(uint32_t dividend, uint16_t divisor);
int8_t divtrap_idiv8(int16_t dividend, int8_t divisor);
uint8_t divtrap_div8(uint16_t dividend, uint8_t divisor);
