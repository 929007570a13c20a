// framix-export's pictures of a format that deflates (a PNG) made ahead on worker threads: the
// database is read on the caller's thread only, each picture's stored rows copied there, and the
// format's writer run on the copy on a worker with a deflater of its own, while the caller makes
// and names the files of the pictures before it in order. The core's pictures depend on nothing
// but the picture, so the bytes are the same on any number of threads.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <streambuf>
#include <string>

#include "bitmap/formats.h"
#include "database/database.h"

namespace framix {

struct png_workers;

// One PNG asked for; `png` holds it once made (or `failure`, what making it threw).
// Where `make_file` is given and makes a file, the PNG is written into that file on the worker
// (`file`, flushed; `written` when it took every byte), for the caller to name in its turn.
struct png_job {
    std::string rows;        // the picture's stored rows, copied
    picture_header header;   // the picture's, its rows at the start of `rows`
    const picture_format* format = nullptr;
    picture_choice choice;
    std::function<std::unique_ptr<std::streambuf>()> make_file;
    std::unique_ptr<std::streambuf> file;
    bool written = false;
    std::string png;
    std::exception_ptr failure;
    bool done = false;
};

// `threads` workers (at least one), until what it gives is destroyed, which waits for the PNGs
// being made and drops those not yet begun.
std::unique_ptr<png_workers, void (*)(png_workers*)> start_png_workers(unsigned threads);

// Whether a worker can make the picture's PNG from a copy of its rows: they lie in one stretch
// of the file (not wrapped past 2^32) and take no more than a bound, so that the pictures in
// flight fit in memory. Others are made where they are written.
bool can_make_ahead(const picture_header& p);

// The picture's rows read from `db`, and the making of it in `format` given to the workers, into
// the file `make_file` makes where it is given (called on a worker) and makes one.
std::shared_ptr<png_job> make_ahead(png_workers& workers, db_stream& db, const picture_header& p,
                                    const picture_format& format, const picture_choice& choice,
                                    std::function<std::unique_ptr<std::streambuf>()> make_file = nullptr);

// Waits until the job is done; gives the PNG (empty where it went into the job's file), or
// throws what making it threw.
const std::string& made_png(png_workers& workers, png_job& job);

// Drops the jobs no worker has begun, whose PNGs are no longer asked for.
void forget_waiting(png_workers& workers);

// How many bytes of rows the jobs not yet done hold (each drops its copy once its PNG is made),
// and the most there may be: the caller asks for no more ahead once it is reached.
std::size_t rows_in_flight(const png_workers& workers);
inline constexpr std::size_t rows_in_flight_limit = 64 * 1024 * 1024;

}  // namespace framix
