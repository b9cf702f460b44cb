#pragma once
#include <streambuf>

namespace dunvik {

// std::cout keeps no error number for a failed write; this buffer does, so the failure can be
// told in French ("Disque plein") and a closed pipe told apart.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    // The error number of the first failed write, or 0.
    int Error() const { return error_; }

protected:
    int_type overflow(int_type c) override;
    int sync() override { return Flush() ? 0 : -1; }

private:
    // Writes what the buffer holds; after a failure, later output is dropped.
    bool Flush();

    int fd_;
    int error_ = 0;
    char buffer_[64 * 1024];
};

}  // namespace dunvik
