#include "templates/thread_catalogue.h"

#include <cstdio>
#include <set>

namespace quorvel {
namespace {

// One row of the table: a pass count and its choice per variant (plain, _r1,
// _r2). passCount 0 stands for "any pass count".
struct CatalogueRow {
    int passCount;
    ThreadTemplateChoice byVariant[3];
};

// Heads with one nozzle row per colour; tested before the pass-count rows.
const CatalogueRow kSingleRowRows[] = {
    {16, {{16, 16, ""}, {16, 96, "_r1"}, {16, 96, "_r1"}}},
    {0, {{12, 24, ""}, {16, 96, "_r1"}, {16, 96, "_r1"}}},
};

const CatalogueRow kPassCountRows[] = {
    {1, {{2, 180, ""}, {2, 180, "_r1"}, {2, 180, "_r2"}}},
    {2, {{2, 180, ""}, {2, 180, "_r1"}, {2, 180, "_r2"}}},
    {3, {{3, 120, ""}, {3, 150, "_r1"}, {2, 180, "_r2"}}},
    {4, {{4, 92, ""}, {4, 132, "_r1"}, {2, 180, "_r2"}}},
    {6, {{6, 60, ""}, {6, 120, "_r1"}, {2, 180, "_r2"}}},
    {8, {{8, 40, ""}, {8, 120, "_r1"}, {8, 176, "_r2"}}},
    {12, {{12, 24, ""}, {12, 96, "_r1"}, {2, 180, "_r2"}}},
    {16, {{16, 16, ""}, {16, 96, "_r1"}, {8, 176, "_r2"}}},
};

// Variant 0 is plain, 2 is "_r2", every other value counts as "_r1".
int VariantColumn(int variant) { return variant == 0 ? 0 : variant == 2 ? 2 : 1; }

}  // namespace

std::optional<ThreadTemplateChoice> ChooseThreadTemplate(int rowsPerColor, int passCount,
                                                         int variant) {
    const int column = VariantColumn(variant);
    if (rowsPerColor == 1) {
        for (const CatalogueRow& row : kSingleRowRows)
            if (row.passCount == passCount || row.passCount == 0) return row.byVariant[column];
    }
    for (const CatalogueRow& row : kPassCountRows)
        if (row.passCount == passCount) return row.byVariant[column];
    return std::nullopt;
}

const char* ThreadSetSuffix(int set) { return set == 3 ? "_c1" : set == 4 ? "_c2" : ""; }

std::string ThreadTemplateName(const ThreadTemplateChoice& choice, int bitsPerPixel,
                               int maskDigit, const char* setSuffix) {
    char name[64];
    std::snprintf(name, sizeof name, "%dP%d_%d%s%s.tb", choice.group, bitsPerPixel, maskDigit,
                  choice.suffix, setSuffix);
    return name;
}

std::vector<std::string> ThreadTemplateCatalogue() {
    std::set<std::string> names;
    auto addRows = [&](const auto& rows) {
        for (const CatalogueRow& row : rows)
            for (const ThreadTemplateChoice& choice : row.byVariant)
                for (const int set : {0, 3, 4})
                    for (const int bits : {1, 2})
                        for (const int digit : {1, 2})
                            names.insert(ThreadTemplateName(choice, bits, digit, ThreadSetSuffix(set)));
    };
    addRows(kSingleRowRows);
    addRows(kPassCountRows);
    return {names.begin(), names.end()};
}

}  // namespace quorvel
