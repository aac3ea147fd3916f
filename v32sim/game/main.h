// The program's ways out that the machine services reach.
#pragma once

// The emergency exit (Ctrl+Esc in the keyboard handler): the start-up
// video mode back, the input, timer and divide-trap vectors back, exit
// code 255.
[[noreturn]] void main_quit();
