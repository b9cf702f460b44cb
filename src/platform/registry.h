#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace dunvik {

// A failed read or write of a registry value; the message names the value.
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class RegistryRoot { CurrentUser, ClassesRoot };

enum RegistryType : std::uint32_t {
    RegNone = 0,
    RegSz = 1,
    RegExpandSz = 2,
    RegBinary = 3,
    RegDword = 4,
};

// One value as the registry holds it: its type and its raw data bytes (text values keep their
// terminating NUL, as Windows stores them).
struct RegistryValue {
    std::uint32_t type = RegNone;
    std::string data;
};

// The registry of one root, kept as a REGEDIT4 text file under $XDG_CONFIG_HOME/Dunvik/. Each open
// reads the file; each write replaces it whole and atomically. Lines that cannot be read are kept
// as they are.
class RegistryFile {
public:
    explicit RegistryFile(std::string path);

    void Load();
    void Save() const;
    // The REGEDIT4 text, and reading it back: every value type survives the round trip.
    std::string ToText() const;
    void FromText(const std::string& text);

    bool HasKey(const std::string& key) const;
    void CreateKey(const std::string& key);  // with any missing key above it
    // Removes a key with all its sub keys, the deepest and last first; false when it is missing.
    bool DeleteKeyTree(const std::string& key);
    const RegistryValue* Find(const std::string& key, const std::string& name) const;
    void Set(const std::string& key, const std::string& name, RegistryValue value);

private:
    struct Line {
        bool raw = false;  // a line kept as it was found
        std::string text;  // the raw line, or the value's name
        RegistryValue value;
    };
    struct Section {
        std::string key;  // "HKEY_CURRENT_USER\SOFTWARE\Dunvik\Dunvik", as written
        std::vector<Line> lines;
    };

    Section* FindSection(const std::string& key);
    const Section* FindSection(const std::string& key) const;

    std::string path_;
    std::string rootName_;
    std::vector<std::string> preamble_;  // lines before the first key that are not the header
    std::vector<Section> sections_;
};

// The operations the settings and the association need, over one root: open a key by its absolute
// path (creating it), test, read and write values, delete key trees. A root that cannot be written
// makes the open fail silently; later writes then fail.
class Registry {
public:
    explicit Registry(RegistryRoot root);

    static std::string FolderPath();  // $XDG_CONFIG_HOME/Dunvik/ or ~/.config/Dunvik/
    std::string FilePath() const;

    bool OpenKey(const std::string& path, bool canCreate);
    void CloseKey();
    bool ValueExists(const std::string& name) const;
    std::int32_t ReadInteger(const std::string& name) const;
    std::string ReadString(const std::string& name) const;
    void WriteInteger(const std::string& name, std::int32_t value);
    void WriteString(const std::string& name, const std::string& value);
    // Deletes a key and everything below it; a missing key, or one that cannot be deleted, is
    // passed over without a word.
    void DeleteKey(const std::string& path);

private:
    const RegistryValue& Fetch(const std::string& name) const;
    void Write(const std::string& name, RegistryValue value);
    std::string FullKey(const std::string& path) const;
    bool CanWrite() const;

    RegistryRoot root_;
    std::unique_ptr<RegistryFile> file_;
    std::string currentKey_;
};

}  // namespace dunvik
