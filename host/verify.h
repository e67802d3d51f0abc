// `quorvel-host verify`: reads a head stream written earlier, by this print
// server or another that uses the library, with the virtual printer, and
// reports whether every dot of the job was fired as the pass plan promises.
#pragma once

namespace host {

class Args;

int RunVerify(const Args& args);

}  // namespace host
