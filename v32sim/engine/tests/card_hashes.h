// The expected pictures of the video test card, in one place. They change
// when the card, the drivers or the frame hash changes: run
//   build/test/v32sim/v32sim_engine_tests --gtest_filter=V32Card.*
// and copy the values the failure prints, after looking at the new card
// (the failure names the screenshot it kept; or run pcrun --headless with
// the script "wait 500ms / screenshot card / press Esc" on a link
// V32CARD.EXE to v32test_card beside the build's v32sim/vmcode.ovl).
#pragma once

// FNV-1a (64 bits) of the screenshot's PNG file.
inline constexpr const char* kV32CardPngHash = "1c5041429a830e52";
// The hash of the last frame in the frame log.
inline constexpr const char* kV32CardFrameHash = "0e74a6c4f5928e79";
