#pragma once

namespace host {

int RunInfo(int argc, char** argv);

}  // namespace host
