#include "common/ini_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <memory>

#include "common/atomic_file.h"
#include "common/c_number.h"

namespace quorvel {

namespace {

bool IsIniSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view TrimLeft(std::string_view text) {
    while (!text.empty() && IsIniSpace(text.front())) text.remove_prefix(1);
    return text;
}

std::string_view Trim(std::string_view text) {
    text = TrimLeft(text);
    while (!text.empty() && IsIniSpace(text.back())) text.remove_suffix(1);
    return text;
}

enum class LineKind { kSkipped, kHeader, kKey };

// What a lookup sees in a line: blank and ";" lines are skipped, "[" starts a
// header named up to the first "]" (empty without one), anything else is a
// key line split at its first "=" (no "=": empty name, the line is the value).
struct ParsedLine {
    LineKind kind;
    std::string_view name;
    std::string_view value;
};

ParsedLine ParseLine(std::string_view line) {
    const std::string_view text = TrimLeft(line);
    if (text.empty() || text.front() == ';') return {LineKind::kSkipped, {}, {}};
    if (text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) return {LineKind::kHeader, {}, {}};
        return {LineKind::kHeader, Trim(text.substr(1, close - 1)), {}};
    }
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) return {LineKind::kKey, {}, Trim(text)};
    return {LineKind::kKey, Trim(text.substr(0, equals)), Trim(text.substr(equals + 1))};
}

std::string Joined(std::initializer_list<std::string_view> parts) {
    size_t size = 0;
    for (std::string_view part : parts) size += part.size();
    std::string text;
    text.reserve(size);
    for (std::string_view part : parts) text += part;
    return text;
}

uint32_t NameHash(std::string_view name) {
    const size_t hash = std::hash<std::string_view>{}(name);
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return false;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.append(chunk, n);
    return !std::ferror(file.get());
}

// Length of a byte-order mark at the start: FF FE, FE FF or EF BB BF.
size_t ByteOrderMarkLength(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return 2;
    if (bytes.starts_with("\xEF\xBB\xBF")) return 3;
    return 0;
}

}  // namespace

template <class NameOf>
std::optional<uint32_t> CIniFile::FirstIndex::Find(std::string_view name, const NameOf& nameOf) const {
    if (m_slots.empty()) return std::nullopt;
    const uint32_t hash = NameHash(name);
    const size_t mask = m_slots.size() - 1;
    // The table is never full, so the probe meets an empty slot.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.entry == kEmpty) return std::nullopt;
        if (slot.hash == hash && nameOf(slot.entry) == name) return slot.entry;
    }
}

template <class NameOf>
void CIniFile::FirstIndex::AddFirst(std::string_view name, uint32_t entry, const NameOf& nameOf) {
    if ((m_used + 1) * 4 > m_slots.size() * 3) Grow();
    const uint32_t hash = NameHash(name);
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = m_slots[i];
        if (slot.entry == kEmpty) {
            slot = {hash, entry};
            ++m_used;
            return;
        }
        if (slot.hash == hash && nameOf(slot.entry) == name) return;
    }
}

void CIniFile::FirstIndex::Grow() {
    std::vector<Slot> old(std::max<size_t>(8, m_slots.size() * 2), Slot{0, kEmpty});
    old.swap(m_slots);
    const size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.entry == kEmpty) continue;
        size_t i = slot.hash & mask;
        while (m_slots[i].entry != kEmpty) i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}

void CIniFile::FirstIndex::Clear() {
    m_slots.clear();
    m_used = 0;
}

std::string_view CIniFile::SectionName(uint32_t block) const { return m_blocks[block].name; }

std::string_view CIniFile::KeyName(const Block& block, uint32_t line) { return ParseLine(block.lines[line]).name; }

CIniFile::CIniFile(ByteOrderMark mark) : m_mark(mark) { Clear(); }

CIniFile::~CIniFile() = default;

void CIniFile::SetFileName(std::string path) { m_strFileName = std::move(path); }

void CIniFile::Clear() {
    m_blocks.assign(1, Block{});
    m_firstSection.Clear();
}

bool CIniFile::ReadIniFile() {
    std::string bytes;
    m_bFileOK = ReadWholeFile(m_strFileName, bytes);
    if (!m_bFileOK) return false;
    std::string_view text(bytes);
    if (m_mark == ByteOrderMark::kSkip) text.remove_prefix(ByteOrderMarkLength(text));
    Clear();
    // Text mode: each line ends at LF, and a CR right before the LF belongs to
    // the line end. A last line without LF is a line too.
    while (!text.empty()) {
        const size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        AddLineAtBlockEnd(m_blocks.size() - 1, std::string(line));
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    }
    return true;
}

bool CIniFile::WriteIniFile() {
    // Text mode writes every LF, the ones inside a line included, as CR LF.
    size_t size = 0;
    for (const Block& block : m_blocks) {
        for (const std::string& line : block.lines) size += line.size() + 2;
    }
    std::string bytes;
    bytes.reserve(size);
    for (const Block& block : m_blocks) {
        for (const std::string& line : block.lines) {
            std::string_view rest(line);
            for (size_t lf; (lf = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(lf + 1)) {
                bytes.append(rest.substr(0, lf));
                bytes.append("\r\n");
            }
            bytes.append(rest);
            bytes.append("\r\n");
        }
    }
    m_bFileOK = WriteFileAtomically(m_strFileName, bytes);
    return m_bFileOK;
}

const CIniFile::Block* CIniFile::FindSection(std::string_view section) const {
    if (!m_bFileOK) return nullptr;
    const auto found = m_firstSection.Find(section, [this](uint32_t b) { return SectionName(b); });
    return found ? &m_blocks[*found] : nullptr;
}

std::optional<std::string_view> CIniFile::FindValue(std::string_view section, std::string_view key) const {
    const Block* block = FindSection(section);
    if (block == nullptr) return std::nullopt;
    const auto line = block->firstKeyLine.Find(key, [block](uint32_t i) { return KeyName(*block, i); });
    if (!line) return std::nullopt;
    return ParseLine(block->lines[*line]).value;
}

std::string CIniFile::GetString(std::string_view section, std::string_view key, std::string_view fallback) const {
    return std::string(FindValue(section, key).value_or(fallback));
}

// The fallback read through "%d" and atoi is the fallback itself.
int CIniFile::GetInt(std::string_view section, std::string_view key, int fallback) const {
    const std::optional<std::string_view> value = FindValue(section, key);
    return value ? AtoiSaturated(*value) : fallback;
}

void CIniFile::ForEachKey(std::string_view section,
                          const std::function<void(std::string_view, std::string_view)>& visit) const {
    const Block* block = FindSection(section);
    if (block == nullptr) return;
    for (const std::string& line : block->lines) {
        const ParsedLine parsed = ParseLine(line);
        if (parsed.kind == LineKind::kKey) visit(parsed.name, parsed.value);
    }
}

void CIniFile::SetString(std::string_view section, std::string_view key, std::string_view value) {
    const auto found = m_firstSection.Find(section, [this](uint32_t b) { return SectionName(b); });
    if (!found) {
        AddLineAtBlockEnd(m_blocks.size() - 1, Joined({"[", section, "]"}));
        AddLineAtBlockEnd(m_blocks.size() - 1, Joined({key, " = ", value}));
        return;
    }
    Block& block = m_blocks[*found];
    const auto line = block.firstKeyLine.Find(key, [&block](uint32_t i) { return KeyName(block, i); });
    if (line) {
        // The argument equals the line's trimmed key, so the new line keeps
        // it, and with it its place in the index.
        block.lines[*line] = Joined({key, " = ", value});
        return;
    }
    AddLineAtBlockEnd(*found, Joined({key, "=", value}));
}

void CIniFile::SetInt(std::string_view section, std::string_view key, int value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    SetString(section, key, std::string_view(digits, static_cast<size_t>(end - digits)));
}

std::vector<std::string> CIniFile::GetLines() const {
    std::vector<std::string> lines;
    for (const Block& block : m_blocks) lines.insert(lines.end(), block.lines.begin(), block.lines.end());
    return lines;
}

// Adds `line` right after the last line of `block`. A key or section name
// given by a caller may itself turn the new line into a header (a key that
// begins with "["); such a line starts a block of its own.
void CIniFile::AddLineAtBlockEnd(size_t block, std::string line) {
    const ParsedLine parsed = ParseLine(line);
    if (parsed.kind == LineKind::kHeader) {
        Block header;
        header.name = parsed.name;
        header.lines.push_back(std::move(line));
        if (block + 1 == m_blocks.size()) {
            m_blocks.push_back(std::move(header));
            const auto added = static_cast<uint32_t>(block + 1);
            m_firstSection.AddFirst(SectionName(added), added, [this](uint32_t b) { return SectionName(b); });
        } else {
            m_blocks.insert(m_blocks.begin() + static_cast<ptrdiff_t>(block + 1), std::move(header));
            RebuildSectionIndex();
        }
        return;
    }
    Block& target = m_blocks[block];
    // `parsed` views `line`, which is moved only after the index took the name.
    if (parsed.kind == LineKind::kKey)
        target.firstKeyLine.AddFirst(parsed.name, static_cast<uint32_t>(target.lines.size()),
                                     [&target](uint32_t i) { return KeyName(target, i); });
    target.lines.push_back(std::move(line));
}

void CIniFile::RebuildSectionIndex() {
    m_firstSection.Clear();
    for (uint32_t i = 1; i < m_blocks.size(); ++i)
        m_firstSection.AddFirst(SectionName(i), i, [this](uint32_t b) { return SectionName(b); });
}

}  // namespace quorvel
