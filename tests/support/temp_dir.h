#pragma once
#include <string>

namespace dunvik::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);
// Bytes 0..n-1 of a recognisable pattern seeded by `seed`.
std::string Pattern(std::size_t n, int seed);
void SetMode(const std::string& path, unsigned mode);
// Number of open file descriptors of this process.
int OpenDescriptorCount();

}  // namespace dunvik::test
