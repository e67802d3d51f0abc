/*
 * Formats the thread pass-mask file names from a table choice and lists every name the two
 * catalogue tables can produce; LoadThreadTemplate opens names made by the same formatter.
 */
#include "templates/thread_catalogue.h"

#include <cstdio>
#include <set>

namespace quorvel {

std::string ThreadTemplateName(const ThreadTemplateChoice& choice, int bitsPerPixel, int maskDigit,
                               const char* setSuffix) {
    char name[64];
    // Layout is group, "P", bits per pixel, "_", mask digit, choice suffix, set suffix; snprintf
    // cuts longer names at 63 characters.
    std::snprintf(name, sizeof name, "%dP%d_%d%s%s.tb", choice.group, bitsPerPixel, maskDigit, choice.suffix,
                  setSuffix);
    return name;
}

std::vector<std::string> ThreadTemplateCatalogue() {
    // The set drops names that several rows or variants share and returns them sorted.
    std::set<std::string> names;
    auto addRows = [&](const auto& rows) {
        for (const ThreadCatalogueRow& row : rows)
            for (const ThreadTemplateChoice& choice : row.byVariant)
                for (const int set : {0, 3, 4})
                    for (const int bits : {1, 2})
                        for (const int digit : {1, 2})
                            names.insert(ThreadTemplateName(choice, bits, digit, ThreadSetSuffix(set)));
    };
    addRows(kThreadSingleRowRows);
    addRows(kThreadPassCountRows);
    return {names.begin(), names.end()};
}

}  // namespace quorvel
