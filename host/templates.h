// `quorvel-host templates DIR`: writes a complete template folder.
#pragma once

#include <string>

namespace host {

class Args;

int RunTemplates(const Args& args);

// Writes DIR/Template/... and DIR/SysData/...; returns the number of files.
int WriteTemplateFolder(const std::string& dir);

// Fog cache files of the sample printer: head height used in their names.
constexpr int kSampleFogHeadLines = 180;

}  // namespace host
