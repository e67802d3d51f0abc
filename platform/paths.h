// Where the module finds its files: the executable's folder, the base folder
// (templates, density tables, the fallback log) and the dump root that stands
// for the fixed drives of debug-dump paths.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Absolute path of the running executable; empty if it cannot be read.
std::string ExecutablePath();

// Everything before the last '/' of `path`; empty when there is none.
std::string ParentFolder(const std::string& path);

// QUORVEL_HOME when set and not empty, else the executable's folder.
std::string BaseFolder();

// QUORVEL_DUMP_DIR when set and not empty.
std::optional<std::string> DumpRoot();

// Turns a debug-dump path into the file to write. A path that starts with a
// drive ("E:\..." or "e:/...") lands below the dump root with the drive
// dropped, '\' turned into '/', and each folder matched without regard to
// case against folders that already exist; without a dump root it yields
// nothing. Any other path is used as given.
std::optional<std::string> ResolveDumpPath(const std::string& path);

}  // namespace platform
