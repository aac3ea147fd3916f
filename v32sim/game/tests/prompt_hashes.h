// The expected frame of the insert-disk prompt over the test's picture.
// It changes when the prompt, the 6x6 font, the driver or the frame hash
// changes: run
//   build/test/v32sim/v32sim_game_tests --gtest_filter=DiskSet.ThePrompt*
// and copy the value the failure prints, after looking at the new frame.
#pragma once

inline constexpr const char* kPromptFrameHash = "b0daec28dbde634b";
