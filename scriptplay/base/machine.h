// Machine services of the script player: the wait for the vertical
// retrace, the processor class, the game port's presence test and axis
// read, free disk space and the conventional memory left to the program.
// Every wait reads a port, so virtual time moves while it waits.
#pragma once
#include <cstdint>

// Mode 7 (Hercules) polls 3BAh bit 7: while set, then while clear. Any
// other mode polls 3DAh bit 3: while clear, then while set, so it returns
// as a retrace ends.
void hw_wait_retrace(int16_t mode);
// 0 an 8086 or 8088, 2 a 286, 3 a 386 or later, from what the flags
// register keeps of bits 12-15.
int16_t hw_cpu_type();

// 1 when the game port answers: gport_probe and gport_read_axes succeed.
int16_t gport_present();
// Fires the one-shots and reads 201h up to 65,535 times while stick A's
// axis bits fall: 1 when they fell before the count ran out.
int16_t gport_probe();
// The reads while stick A's X (bit 0) and Y (bit 1) stay set, interrupts
// off; 0 with both results -1 when a count reaches FFFFh.
int16_t gport_read_axes(int16_t* x, int16_t* y);

// Free bytes of a drive (0 the current one, 1 = A:): available clusters
// x bytes per sector x sectors per cluster, or -1 for an invalid drive.
int32_t hw_disk_free(int16_t drive);
// The BIOS memory size in bytes less the program's PSP and 16.
int32_t hw_conventional_memory();
