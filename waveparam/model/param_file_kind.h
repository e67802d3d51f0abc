// Telling a file that can be a print-wave parameter file from one that
// cannot, before loading it: loading reads any file as INI text and saving
// would then rewrite it.
#pragma once

#include <string>

namespace quorvel {

// False for a file that holds a NUL byte, or whose lines hold no section
// header and no key line ("key = value"; comment lines do not count), once
// a byte-order mark at its start is passed over. True for every other file,
// and for an empty, missing or unreadable one: those load as an empty set.
bool MayBeParamFile(const std::string& path);

// False for a file with lines that are not all blank but without the key
// "nHeadTypeNums" in "GENERAL_PARAMS": whatever it is (the waveform editor's
// INI, say), it holds no parameter set, and saving one would add sections to
// it. True for every other file, and for a missing or unreadable one.
bool HoldsParamSet(const std::string& path);

}  // namespace quorvel
