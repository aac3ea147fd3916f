// The expected pictures of the test card, in one place. They change when
// the card, the drawing or the frame hash changes: run
//   build/test/orvlib/gx/tests/orvlib_gx_tests --gtest_filter=GxCard.*
// and copy the values the failure prints, after looking at the new card
// (pcrun --headless with the script "wait 500ms / screenshot card / press
// Esc" on a link GXCARD.EXE to gxtest_card).
#pragma once

// FNV-1a (64 bits) of the screenshot's PNG file.
inline constexpr const char* kCardPngHash = "adae13b322660de1";
// The hash of the last frame in the frame log.
inline constexpr const char* kCardFrameHash = "b57cd4fb480f7fb2";
