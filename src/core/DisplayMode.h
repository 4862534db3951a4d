#pragma once

// How the receive area shows received bytes. ReceiveDisplay says which is
// chosen; each part that formats or finds received bytes asks it.
enum class DisplayMode {
    Text, // decoded in the chosen encoding
    Hex,  // " XX" a byte (HexForm.h)
};

// How the hex display lays its pairs out: one run of them, or rows of a
// fixed number of bytes with their offset and characters.
enum class HexLayout {
    Pairs,
    Dump,
};
