#include "command/png_ahead.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "bitmap/bitmap.h"
#include "deflate/deflate.h"

namespace framix {

struct png_workers {
    mutable std::mutex lock;
    std::condition_variable work;      // a job waits, or the workers are to stop
    std::condition_variable finished;  // a job is done
    std::deque<std::shared_ptr<png_job>> waiting;
    std::size_t rows_held = 0;
    // Workers not asleep: each takes another job waiting once its own is done.
    std::size_t awake = 0;
    // The job the caller waits for, whose end alone wakes it.
    const png_job* awaited = nullptr;
    bool stopping = false;
    std::vector<std::thread> threads;
};

namespace {

// The largest copy of a picture's rows made ahead: a drawing of 8192 x 8192 and more.
constexpr std::size_t largest_rows = 16 * 1024 * 1024;

void make_png(png_job& job, deflater& d) {
    std::istringstream rows(job.rows);
    db_stream db = open_db_stream(*rows.rdbuf());
    if (job.make_file) job.file = job.make_file();
    if (job.file) {
        std::ostream png(job.file.get());
        job.format->write(png, db, job.header, job.choice, &d);
        png.flush();
        job.written = static_cast<bool>(png);
        return;
    }
    std::ostringstream png;
    job.format->write(png, db, job.header, job.choice, &d);
    job.png = png.str();
}

void work(png_workers& w) {
    deflater d;
    std::unique_lock<std::mutex> held(w.lock);
    ++w.awake;
    for (;;) {
        if (!w.stopping && w.waiting.empty()) {
            --w.awake;
            w.work.wait(held, [&] { return w.stopping || !w.waiting.empty(); });
            ++w.awake;
        }
        if (w.stopping) return;
        const std::shared_ptr<png_job> job = w.waiting.front();
        w.waiting.pop_front();
        held.unlock();
        try {
            make_png(*job, d);
        } catch (...) {
            job->failure = std::current_exception();
            job->file.reset();
        }
        const std::size_t copied = job->rows.size();
        job->rows = std::string();
        held.lock();
        w.rows_held -= copied;
        job->done = true;
        if (job.get() == w.awaited) w.finished.notify_all();
    }
}

void stop(png_workers* w) {
    {
        const std::lock_guard<std::mutex> held(w->lock);
        w->stopping = true;
        w->waiting.clear();
    }
    w->work.notify_all();
    for (std::thread& t : w->threads) t.join();
    delete w;
}

std::uint64_t stored_rows_length(const picture_header& p) {
    return std::uint64_t{layout_of(p).stored_row} * static_cast<std::uint32_t>(std::max<std::int16_t>(p.height, 0));
}

}  // namespace

std::unique_ptr<png_workers, void (*)(png_workers*)> start_png_workers(unsigned threads) {
    std::unique_ptr<png_workers, void (*)(png_workers*)> w(new png_workers, stop);
    for (unsigned i = 0; i < std::max(threads, 1u); ++i) w->threads.emplace_back(work, std::ref(*w));
    return w;
}

bool can_make_ahead(const picture_header& p) {
    const std::uint64_t length = stored_rows_length(p);
    // As the export reads them: from a 32-bit position, and in one stretch unless they wrap.
    const std::uint32_t start = p.record_offset + p.data_offset;
    return length <= largest_rows && rows_end(p) == start + length;
}

std::shared_ptr<png_job> make_ahead(png_workers& w, db_stream& db, const picture_header& p,
                                    const picture_format& format, const picture_choice& choice,
                                    std::function<std::unique_ptr<std::streambuf>()> make_file) {
    auto job = std::make_shared<png_job>();
    job->make_file = std::move(make_file);
    job->rows.resize(static_cast<std::size_t>(stored_rows_length(p)));
    db_seek(db, p.record_offset + p.data_offset);
    db_read(db, reinterpret_cast<unsigned char*>(job->rows.data()), job->rows.size());
    job->header = p;
    job->header.record_offset = 0;
    job->header.data_offset = 0;
    job->format = &format;
    job->choice = choice;
    // A worker is woken only where those awake will not soon take every job waiting: waking
    // one costs the caller, whose turn comes to each picture, more than a job's short wait.
    bool wake;
    {
        const std::lock_guard<std::mutex> held(w.lock);
        w.waiting.push_back(job);
        w.rows_held += job->rows.size();
        wake = w.waiting.size() > w.awake;
    }
    if (wake) w.work.notify_one();
    return job;
}

const std::string& made_png(png_workers& w, png_job& job) {
    std::unique_lock<std::mutex> held(w.lock);
    w.awaited = &job;
    w.finished.wait(held, [&] { return job.done; });
    w.awaited = nullptr;
    held.unlock();
    if (job.failure) std::rethrow_exception(job.failure);
    return job.png;
}

void forget_waiting(png_workers& w) {
    const std::lock_guard<std::mutex> held(w.lock);
    for (const std::shared_ptr<png_job>& job : w.waiting) w.rows_held -= job->rows.size();
    w.waiting.clear();
}

std::size_t rows_in_flight(const png_workers& w) {
    const std::lock_guard<std::mutex> held(w.lock);
    return w.rows_held;
}

}  // namespace framix
