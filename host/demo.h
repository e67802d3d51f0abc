// `quorvel-host demo`: the whole path in one command.
#pragma once

namespace host {

class Args;

int RunDemo(const Args& args);

}  // namespace host
