// The file names of the ".tb" pass-mask catalogue; the table that chooses a
// pair lives in the public geometry header, shared with the print server.
#pragma once

#include <string>
#include <vector>

#include "quorvel/head_geometry.h"

namespace quorvel {

// File name such as "12P2_1_r1_c2.tb"; maskDigit 2 names mask A, 1 mask B.
std::string ThreadTemplateName(const ThreadTemplateChoice& choice, int bitsPerPixel, int maskDigit,
                               const char* setSuffix);

// Every file name the table can ask for, without repeats.
std::vector<std::string> ThreadTemplateCatalogue();

}  // namespace quorvel
