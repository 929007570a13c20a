// The open database: a file read straight from its descriptor. The database stream keeps
// windows of its own, so a buffer here would only copy every byte once more.
#pragma once

#include <streambuf>

namespace framix {

class database_file : public std::streambuf {
public:
    explicit database_file(int descriptor) : descriptor_(descriptor) {}
    database_file(const database_file&) = delete;
    database_file& operator=(const database_file&) = delete;
    ~database_file() override;

    // False when the system reports the close as failed.
    bool close();
    int descriptor() const { return descriptor_; }

protected:
    int_type underflow() override;
    std::streamsize xsgetn(char* to, std::streamsize count) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode) override;

private:
    int descriptor_;
    char byte_ = 0;  // the get area of `underflow`, one byte
};

}  // namespace framix
