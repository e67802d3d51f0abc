// `quorvel-host info FILE`: describes a job, TIFF picture or template file.
#pragma once

namespace host {

class Args;

int RunInfo(const Args& args);

}  // namespace host
