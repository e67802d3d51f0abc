// The program's icon: a drive wave on a blue tile, drawn rather than loaded so
// the program needs no resource files.
#pragma once

#include <QIcon>

namespace lumidor {

QIcon ProgramIcon();

}  // namespace lumidor
