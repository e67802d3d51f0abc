// An INI file held in memory as its list of lines. Updating a key changes only
// that key's line (or adds lines), so comments, blank lines, foreign sections
// and their order survive a load-modify-save cycle byte for byte.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

class CIniFile {
public:
    // The parameter tool skips a byte-order mark at the start of its file; the
    // waveform editor reads from the first byte.
    enum class ByteOrderMark { kRead, kSkip };

    explicit CIniFile(ByteOrderMark mark);
    virtual ~CIniFile();
    CIniFile(CIniFile&&) = default;
    CIniFile& operator=(CIniFile&&) = default;

    void SetFileName(std::string path);

    // Replaces the lines by the file's lines (CR LF read as LF). False, with
    // the lines kept, when the file cannot be opened or read.
    bool ReadIniFile();

    // Writes every line followed by CR LF, atomically. False, with the old
    // file left whole, when anything fails; lookups then give defaults until
    // the next successful read or write.
    bool WriteIniFile();

    // The value of the first line with `key` in the first section named
    // `section`, trimmed; `fallback` when there is none or the last open failed.
    std::string GetString(std::string_view section, std::string_view key, std::string_view fallback) const;
    int GetInt(std::string_view section, std::string_view key, int fallback) const;

    // Calls `visit` with the trimmed name and value of every key line of the
    // first section named `section`, in file order, repeated names included;
    // nothing when there is no such section or the last open failed. A reader
    // of many keys walks its section once this way instead of looking each
    // key up.
    void ForEachKey(std::string_view section,
                    const std::function<void(std::string_view name, std::string_view value)>& visit) const;

    // Replaces the key's line by "key = value", or adds "key=value" after the
    // section's last line, or appends "[section]" and "key = value".
    void SetString(std::string_view section, std::string_view key, std::string_view value);
    void SetInt(std::string_view section, std::string_view key, int value);

    // The lines in file order, each without its line end.
    std::vector<std::string> GetLines() const;

private:
    // Maps a name to the first of its entries (line or block indices) without
    // holding the name: each slot keeps the name's hash and the entry, and a
    // candidate is confirmed by the entry's own name, given by `nameOf`. An
    // INI of many thousand keys then costs no allocation per key.
    class FirstIndex {
    public:
        template <class NameOf>
        std::optional<uint32_t> Find(std::string_view name, const NameOf& nameOf) const;
        // Keeps the entry already there when `name` has one.
        template <class NameOf>
        void AddFirst(std::string_view name, uint32_t entry, const NameOf& nameOf);
        void Clear();

    private:
        struct Slot {
            uint32_t hash;
            uint32_t entry;  // kEmpty when unused
        };
        static constexpr uint32_t kEmpty = UINT32_MAX;
        void Grow();

        std::vector<Slot> m_slots;  // open addressing; the size is 0 or a power of two
        size_t m_used = 0;
    };

    // A section header and the lines up to the next header; block 0 holds the
    // lines before the first header and has no header line.
    struct Block {
        std::string name;  // the header's section name, parsed once
        std::vector<std::string> lines;
        FirstIndex firstKeyLine;  // key name -> index of its first line here
    };

    void Clear();
    const Block* FindSection(std::string_view section) const;
    std::optional<std::string_view> FindValue(std::string_view section, std::string_view key) const;
    void AddLineAtBlockEnd(size_t block, std::string line);
    void RebuildSectionIndex();
    // The names the indexes stand for, read from the lines themselves.
    std::string_view SectionName(uint32_t block) const;
    static std::string_view KeyName(const Block& block, uint32_t line);

    std::string m_strFileName;
    bool m_bFileOK = false;
    ByteOrderMark m_mark;
    std::vector<Block> m_blocks;
    FirstIndex m_firstSection;  // section name -> index of its first block
};

}  // namespace quorvel
