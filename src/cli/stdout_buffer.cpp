#include "stdout_buffer.h"

#include <cerrno>
#include <unistd.h>

namespace dunvik {

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c)
{
    if (!Flush())
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

bool DescriptorBuffer::Flush()
{
    for (const char* at = pbase(); at < pptr() && error_ == 0;) {
        ssize_t put = ::write(fd_, at, static_cast<std::size_t>(pptr() - at));
        if (put > 0)
            at += put;
        else if (put < 0 && errno != EINTR)
            error_ = errno;
        else if (put == 0)
            error_ = ENOSPC;
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return error_ == 0;
}

}  // namespace dunvik
