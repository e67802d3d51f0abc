// The catalogue of ".tb" pass-mask templates: which pair of files a head of
// kind 0x1000 uses for its pass count, bit depth, template set and variant,
// and how many 64-pixel lines the masks have.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvel {

struct ThreadTemplateChoice {
    int group;           // the number the file names start with
    int lines;           // mask lines
    const char* suffix;  // variant suffix: "", "_r1" or "_r2"
};

// The row for the record's `rowspercolor`, `passcount` and `templatevariant`;
// nothing when the pass count has no template.
std::optional<ThreadTemplateChoice> ChooseThreadTemplate(int rowsPerColor, int passCount,
                                                         int variant);

// Set suffix of the loader's set argument: "_c1", "_c2" or "".
const char* ThreadSetSuffix(int set);

// File name such as "12P2_1_r1_c2.tb"; maskDigit 2 names mask A, 1 mask B.
std::string ThreadTemplateName(const ThreadTemplateChoice& choice, int bitsPerPixel,
                               int maskDigit, const char* setSuffix);

// Every file name the table can ask for, without repeats.
std::vector<std::string> ThreadTemplateCatalogue();

}  // namespace quorvel
