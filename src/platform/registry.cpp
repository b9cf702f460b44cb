/*
 * Emulates a small part of the Windows registry on top of one REGEDIT4 text file per root.
 * RegistryFile parses the text into sections of lines, edits them in memory and writes the whole
 * text back; Registry adds the notion of an open key, permission checks and error messages.
 * OpenKey loads the file and keeps that copy in file_, and the reads and writes that follow work
 * on it, each write also saving it. OpenKey must therefore succeed before a value is read or
 * written, while DeleteKey loads a copy of its own and needs no open key.
 */
#include "registry.h"

#include "ascii.h"
#include "cp1252.h"
#include "desktop_integration.h"
#include "file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <sys/stat.h>

namespace dunvik {
namespace {

// True only for a key strictly below the parent. The backslash test stops a longer sibling name
// from matching: "A\BC" is not under "A\B", but "A\B\C" is. The size test comes first, so the
// index is in range.
bool StartsWithKey(std::string_view key, std::string_view parent)
{
    return key.size() > parent.size() && key[parent.size()] == '\\' &&
           EqualsIgnoringAsciiCase(key.substr(0, parent.size()), parent);
}

std::string Trim(const std::string& text)
{
    auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Escapes quotes and backslashes, so that a\b is written as "a\\b"; Unquote reverses it.
std::string Quote(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Reads a quoted text at `pos` (which holds the opening quote); false when it is not closed.
bool Unquote(const std::string& line, std::size_t& pos, std::string& out)
{
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        // A backslash makes the next character literal, so an escaped quote does not end the text.
        if (c == '\\' && pos + 1 < line.size()) {
            out += line[++pos];
        } else if (c == '"') {
            // Leaves pos just after the closing quote, where the callers go on to look for "=" or
            // for trailing text.
            ++pos;
            return true;
        } else {
            out += c;
        }
    }
    return false;
}

// Reads comma-separated bytes of one or two hex digits: "01,2,ff" gives the three bytes 01, 02 and
// ff. An empty item before a comma is refused, but a trailing comma is accepted, and empty text
// gives empty data. Blanks are skipped, which allows for the spacing left where continued lines
// were joined.
bool ParseHexBytes(const std::string& text, std::string& out)
{
    out.clear();
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (c == ',') {
            if (digits.empty() || digits.size() > 2)
                return false;
            out += static_cast<char>(std::strtoul(digits.c_str(), nullptr, 16));
            digits.clear();
        } else if (c != ' ' && c != '\t') {
            return false;
        }
    }
    if (digits.size() > 2)
        return false;
    if (!digits.empty())
        out += static_cast<char>(std::strtoul(digits.c_str(), nullptr, 16));
    return true;
}

// Parses the data after "=" of a value line.
bool ParseData(const std::string& text, RegistryValue& value)
{
    if (!text.empty() && text[0] == '"') {
        std::size_t pos = 0;
        std::string content;
        if (!Unquote(text, pos, content) || !Trim(text.substr(pos)).empty())
            return false;
        value.type = RegSz;
        // The quoted form does not show the terminating NUL, so it is added here; FormatData takes
        // it off again.
        value.data = content + '\0';
        return true;
    }
    if (text.rfind("dword:", 0) == 0) {
        std::string digits = text.substr(6);
        // strtoul alone would also accept signs, leading blanks and trailing junk, so the digits
        // are checked first. Eight hex digits at most keep the number within 32 bits.
        if (digits.empty() || digits.size() > 8 || !std::all_of(digits.begin(), digits.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c));
            }))
            return false;
        auto number = static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
        value.type = RegDword;
        // The four bytes are stored in the host's byte order, the same order that FormatData and
        // ReadInteger copy them back in.
        value.data.assign(reinterpret_cast<const char*>(&number), 4);
        return true;
    }
    if (text.rfind("hex", 0) == 0) {
        std::size_t colon = text.find(':');
        if (colon == std::string::npos)
            return false;
        // The text between "hex" and the colon gives the type: nothing means binary, and "(2)"
        // means type 2. The number in parentheses is hexadecimal, matching the %x in FormatData.
        std::string kind = text.substr(3, colon - 3);
        if (kind.empty()) {
            value.type = RegBinary;
        } else if (kind.size() >= 3 && kind.front() == '(' && kind.back() == ')') {
            std::string digits = kind.substr(1, kind.size() - 2);
            if (digits.empty() || digits.size() > 8 || !std::all_of(digits.begin(), digits.end(), [](char c) {
                    return std::isxdigit(static_cast<unsigned char>(c));
                }))
                return false;
            value.type = static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
        } else {
            return false;
        }
        return ParseHexBytes(text.substr(colon + 1), value.data);
    }
    return false;
}

std::string HexData(const std::string& data)
{
    std::string out;
    char byte[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Without the cast, a byte from 80 up could be sign-extended where char is signed and
        // would no longer print as two digits.
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(data[i]));
        if (i > 0)
            out += ',';
        out += byte;
    }
    return out;
}

std::string FormatData(const RegistryValue& value)
{
    const std::string& data = value.data;
    // The quoted form fits only text with exactly one NUL, at its end, and no line break, since
    // the file is read line by line. Other text data falls through to the hex form: "a", a line
    // feed and a NUL become hex(1):61,0a,00, which reads back byte for byte.
    bool plainText = value.type == RegSz && !data.empty() && data.back() == '\0' &&
                     data.find('\0') == data.size() - 1 && data.find_first_of("\r\n") == std::string::npos;
    if (plainText)
        return Quote(data.substr(0, data.size() - 1));
    if (value.type == RegDword && data.size() == 4) {
        std::uint32_t number = 0;
        std::memcpy(&number, data.data(), 4);
        char digits[16];
        std::snprintf(digits, sizeof digits, "dword:%08x", number);
        return digits;
    }
    if (value.type == RegBinary)
        return "hex:" + HexData(data);
    char kind[16];
    std::snprintf(kind, sizeof kind, "hex(%x):", value.type);
    // Also takes a RegDword whose data is not four bytes long, which "dword:" could not represent.
    return kind + HexData(data);
}

// Asking for "=hex" as well keeps an unrelated line that happens to end in a backslash from
// swallowing the line after it.
bool ContinuesOnNextLine(const std::string& line)
{
    return !line.empty() && line.back() == '\\' && line.find("=hex") != std::string::npos;
}

const char* RootName(RegistryRoot root)
{
    return root == RegistryRoot::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_CLASSES_ROOT";
}

// Looks at the mode bits alone, so a file without write bits counts as read-only even for root. A
// path that stat cannot reach counts as writable, which lets the first save create it.
bool WritableBits(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) != 0 || (info.st_mode & 0222) != 0;
}

}  // namespace

RegistryFile::RegistryFile(std::string path) : path_(std::move(path)) {}

// A missing file is no error: it leaves an empty registry.
void RegistryFile::Load()
{
    preamble_.clear();
    sections_.clear();
    if (!FileExists(path_))
        return;
    File file = File::OpenRead(path_);
    std::string text(static_cast<std::size_t>(file.Size()), '\0');
    // Cuts the buffer to what was really read, in case the file shrank after its size was taken.
    text.resize(file.ReadSome(text.data(), text.size()));
    file.Close();
    FromText(text);
}

// Works in two passes: the first joins continued hex lines and drops the header, the second sorts
// the lines into sections. A line that does not parse as a value is kept raw, so that ToText can
// write it out again.
void RegistryFile::FromText(const std::string& text)
{
    preamble_.clear();
    sections_.clear();
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    bool first = true;
    auto dropCarriageReturns = [](std::string& text) {
        while (!text.empty() && text.back() == '\r')
            text.pop_back();
    };
    while (std::getline(in, line)) {
        dropCarriageReturns(line);
        // A hex value goes on over the next lines while a line ends with a backslash.
        while (ContinuesOnNextLine(line)) {
            std::string next;
            if (!std::getline(in, next))
                break;
            // Drops the backslash and the next line's indentation, so the value ends up on one
            // line for ParseData.
            line.pop_back();
            line += Trim(next);
            dropCarriageReturns(line);
        }
        // The header is recognised on the first line only; the same text further down is kept like
        // any other line.
        if (first && Trim(line) == "REGEDIT4") {
            first = false;
            continue;
        }
        first = false;
        lines.push_back(line);
    }
    for (const std::string& raw : lines) {
        std::string trimmed = Trim(raw);
        // A "[-key]" line does not open a section; it is kept as a raw line.
        if (trimmed.size() > 2 && trimmed.front() == '[' && trimmed.back() == ']' && trimmed[1] != '-') {
            sections_.push_back({trimmed.substr(1, trimmed.size() - 2), {}});
            continue;
        }
        if (trimmed.empty() && (sections_.empty() || sections_.back().lines.empty()))
            continue;
        Line entry;
        std::size_t pos = 0;
        bool parsed = false;
        if (!sections_.empty() && !trimmed.empty()) {
            // "@" stands for the key's default value, held under an empty name; ToText turns the
            // empty name back into "@".
            if (trimmed[0] == '@') {
                pos = 1;
                parsed = true;
            } else if (trimmed[0] == '"') {
                parsed = Unquote(trimmed, pos, entry.text);
            }
            if (parsed) {
                std::string rest = Trim(trimmed.substr(pos));
                parsed = !rest.empty() && rest[0] == '=' && ParseData(Trim(rest.substr(1)), entry.value);
            }
        }
        if (!parsed) {
            entry = Line{true, raw, {}};
            if (trimmed.empty())
                continue;  // blank lines are the writer's own
        }
        if (sections_.empty())
            preamble_.push_back(raw);
        else
            sections_.back().lines.push_back(std::move(entry));
    }
}

std::string RegistryFile::ToText() const
{
    std::string out = "REGEDIT4\n\n";
    for (const std::string& line : preamble_)
        out += line + "\n";
    for (const Section& section : sections_) {
        out += "[" + section.key + "]\n";
        for (const Line& line : section.lines) {
            // A raw line can still end in a continuation backslash when the text stopped there.
            // The added space keeps the next load from joining it to whatever now follows.
            if (line.raw)
                out += line.text + (ContinuesOnNextLine(line.text) ? " " : "");
            else
                out += (line.text.empty() ? std::string("@") : Quote(line.text)) + "=" + FormatData(line.value);
            out += "\n";
        }
        out += "\n";
    }
    return out;
}

void RegistryFile::Save() const
{
    std::string folder = FolderOf(path_);
    // Makes each parent folder in turn, starting the search at 1 to skip the leading "/". FolderOf
    // ends in "/", so the last folder is included. The results are ignored because existing
    // folders fail too; a folder that is really missing makes the writer below throw.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        ::mkdir(folder.substr(0, slash).c_str(), 0777);
    AtomicFileWriter writer(path_);
    std::string text = ToText();
    writer.Write(text.data(), text.size());
    writer.Commit();
}

RegistryFile::Section* RegistryFile::FindSection(const std::string& key)
{
    for (Section& section : sections_)
        if (EqualsIgnoringAsciiCase(section.key, key))
            return &section;
    return nullptr;
}

const RegistryFile::Section* RegistryFile::FindSection(const std::string& key) const
{
    // The cast is harmless because the other overload changes nothing, and the result becomes
    // const again here.
    return const_cast<RegistryFile*>(this)->FindSection(key);
}

bool RegistryFile::HasKey(const std::string& key) const { return FindSection(key) != nullptr; }

void RegistryFile::CreateKey(const std::string& key)
{
    // Walks down the path one backslash at a time: for "HKEY_CURRENT_USER\SOFTWARE\Dunvik" it adds
    // "HKEY_CURRENT_USER\SOFTWARE", then the full key. The bare root name holds no backslash and
    // gets no section. On the last round slash is npos, and substr takes the whole key.
    for (std::size_t slash = key.find('\\');; slash = key.find('\\', slash + 1)) {
        std::string partial = key.substr(0, slash);
        if (partial.find('\\') != std::string::npos && !HasKey(partial))
            sections_.push_back({partial, {}});
        if (slash == std::string::npos)
            break;
    }
}

bool RegistryFile::DeleteKeyTree(const std::string& key)
{
    std::size_t before = sections_.size();
    sections_.erase(std::remove_if(sections_.begin(), sections_.end(),
                                   [&](const Section& s) {
                                       return EqualsIgnoringAsciiCase(s.key, key) || StartsWithKey(s.key, key);
                                   }),
                    sections_.end());
    return sections_.size() != before;
}

// Names compare without ASCII case, and the first match wins. Raw lines are skipped because their
// text is a whole line, not a name. The pointer refers into the sections, so it must not be kept
// across a change to them.
const RegistryValue* RegistryFile::Find(const std::string& key, const std::string& name) const
{
    const Section* section = FindSection(key);
    if (!section)
        return nullptr;
    for (const Line& line : section->lines)
        if (!line.raw && EqualsIgnoringAsciiCase(line.text, name))
            return &line.value;
    return nullptr;
}

void RegistryFile::Set(const std::string& key, const std::string& name, RegistryValue value)
{
    CreateKey(key);
    // Looked up after CreateKey, since adding sections can move the existing ones in memory.
    Section* section = FindSection(key);
    for (Line& line : section->lines) {
        if (!line.raw && EqualsIgnoringAsciiCase(line.text, name)) {
            // The value keeps its place in the file and the spelling its name already had.
            line.value = std::move(value);
            return;
        }
    }
    section->lines.push_back(Line{false, name, std::move(value)});
}

Registry::Registry(RegistryRoot root) : root_(root) {}

std::string Registry::FolderPath() { return XdgConfigHome() + "/Dunvik/"; }

std::string Registry::FilePath() const { return FolderPath() + RootName(root_) + ".reg"; }

// Puts the root's name in front and ignores backslashes at either end: under CurrentUser,
// "\SOFTWARE\Dunvik\" becomes "HKEY_CURRENT_USER\SOFTWARE\Dunvik".
std::string Registry::FullKey(const std::string& path) const
{
    std::string key = RootName(root_);
    std::string trimmed = path;
    while (!trimmed.empty() && trimmed.front() == '\\')
        trimmed.erase(0, 1);
    while (!trimmed.empty() && trimmed.back() == '\\')
        trimmed.pop_back();
    return trimmed.empty() ? key : key + "\\" + trimmed;
}

// The file's own bits are tested as well as the folder's, because a rename over a file needs no
// write permission on that file: without the test, a save could replace a read-only one.
bool Registry::CanWrite() const
{
    std::string folder = FolderPath();
    folder.pop_back();
    return WritableBits(folder) && WritableBits(FilePath());
}

bool Registry::OpenKey(const std::string& path, bool canCreate)
{
    // Closing first means that a failed open never leaves the previous key in use.
    CloseKey();
    try {
        if (!CanWrite())
            return false;
        auto file = std::make_unique<RegistryFile>(FilePath());
        file->Load();
        std::string key = FullKey(path);
        if (!file->HasKey(key)) {
            if (!canCreate)
                return false;
            file->CreateKey(key);
            file->Save();
        }
        // The members are set only after loading and any saving have succeeded.
        file_ = std::move(file);
        currentKey_ = key;
        return true;
    } catch (const std::exception&) {
        return false;  // the key stays closed: later tests find nothing and writes fail
    }
}

void Registry::CloseKey()
{
    file_.reset();
    currentKey_.clear();
}

bool Registry::ValueExists(const std::string& name) const { return file_ && file_->Find(currentKey_, name) != nullptr; }

// The reference points into file_, so it is good only until the next write, open or close.
const RegistryValue& Registry::Fetch(const std::string& name) const
{
    const RegistryValue* value = file_ ? file_->Find(currentKey_, name) : nullptr;
    if (!value)
        throw RegistryError("Echec à l'obtention des données pour '" + name + "'");
    return *value;
}

std::int32_t Registry::ReadInteger(const std::string& name) const
{
    const RegistryValue& value = Fetch(name);
    // The size test comes before the type test and decides the message: the text "abcd" takes five
    // bytes with its NUL and reports failed data, while "abc" takes four and reports a wrong type.
    if (value.data.size() > 4)
        throw RegistryError("Echec à l'obtention des données pour '" + name + "'");
    if (value.type != RegDword)
        throw RegistryError("Type de données incorrect pour '" + name + "'");
    if (value.data.size() != 4)
        throw RegistryError("Echec à l'obtention des données pour '" + name + "'");
    std::int32_t number = 0;
    std::memcpy(&number, value.data.data(), 4);
    return number;
}

std::string Registry::ReadString(const std::string& name) const
{
    const RegistryValue& value = Fetch(name);
    if (value.type != RegSz && value.type != RegExpandSz)
        throw RegistryError("Type de données incorrect pour '" + name + "'");
    // Stops at the first NUL; data without one is taken whole.
    std::string text = value.data.substr(0, value.data.find('\0'));
    // Values are UTF-8; bytes edited in by hand that are not are refused, never guessed.
    if (!IsValidUtf8(text))
        throw RegistryError("Texte UTF-8 incorrect pour '" + name + "'");
    return text;
}

// Changes the loaded copy, then saves the entire file. Whatever goes wrong on the way reaches the
// caller as a RegistryError naming the value.
void Registry::Write(const std::string& name, RegistryValue value)
{
    if (!file_)
        throw RegistryError("Echec à la définition des données pour '" + name + "'");
    try {
        file_->Set(currentKey_, name, std::move(value));
        file_->Save();
    } catch (const std::exception&) {
        throw RegistryError("Echec à la définition des données pour '" + name + "'");
    }
}

void Registry::WriteInteger(const std::string& name, std::int32_t value)
{
    Write(name, {RegDword, std::string(reinterpret_cast<const char*>(&value), 4)});
}

// The NUL is part of the stored data, and FormatData needs it to choose the readable quoted form.
void Registry::WriteString(const std::string& name, const std::string& value) { Write(name, {RegSz, value + '\0'}); }

void Registry::DeleteKey(const std::string& path)
{
    // A deletion that fails is passed over in silence: the key simply stays as it was.
    try {
        if (!CanWrite())
            return;
        RegistryFile file(FilePath());
        file.Load();
        // The file is rewritten only when the key or something below it was there to remove.
        if (file.DeleteKeyTree(FullKey(path)))
            file.Save();
    } catch (const std::exception&) {
    }
}

}  // namespace dunvik
