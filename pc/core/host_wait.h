// Waiting on a word of the shared image across processes (a futex): the
// program's pacing sleep ends when the viewer pushes input, and the viewer
// sleeps until the program flips a frame or hands on sound.
#pragma once
#include <atomic>
#include <cstdint>

namespace pc {

// Sleeps while *word still holds seen, at most timeout_ns; returns at once
// when it does not. Spurious returns are possible: callers look again.
void word_wait(const std::atomic<uint32_t>& word, uint32_t seen, uint64_t timeout_ns);
// Wakes every sleeper on word, in any process that maps it.
void word_wake(const std::atomic<uint32_t>& word);

} // namespace pc
