// In-process benchmarks of the real code on real files: the directory of the largest database,
// the export of the largest pictures, and a whole session on the bundled sample. Each size is
// timed at a quarter, a half and the whole, so that any growth beyond linear shows. Besides,
// the page's deflate of drawing rows, whole and streamed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <sstream>

#include "bitmap/bitmap.h"
#include "console/session.h"
#include "deflate/deflate.h"
#include "program/real_session.h"
#include "pdb_builder.h"

namespace {

namespace fs = std::filesystem;

// Takes every byte and keeps none, so that printing costs what formatting costs.
class discard : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// A private folder for the databases and the files written, removed at exit.
const fs::path& work_folder() {
    static const struct folder {
        fs::path path;
        folder() {
            char name[] = "/tmp/framix-bench-XXXXXX";
            path = mkdtemp(name);
        }
        ~folder() { fs::remove_all(path); }
    } work;
    return work.path;
}

// The database of `count` pictures of `width` x `height`, made once per size.
std::string database_file(int count, int width, int height) {
    static std::map<std::tuple<int, int, int>, std::string> made;
    std::string& path = made[{count, width, height}];
    if (path.empty()) {
        path = work_folder() / ("db-" + std::to_string(count) + "-" + std::to_string(width) + "x" +
                                std::to_string(height) + ".PDB");
        std::vector<fixture::picture> pictures(
            static_cast<std::size_t>(count),
            fixture::patterned("A picture of the benchmark", static_cast<std::int16_t>(width),
                               static_cast<std::int16_t>(height)));
        const std::string db = fixture::make_database(pictures);
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(db.data(), static_cast<std::streamsize>(db.size()));
    }
    return path;
}

void directory(benchmark::State& state) {
    const std::string path = database_file(static_cast<int>(state.range(0)), 160, 160);
    const framix::session_files files = framix::disk_session_files();
    const auto file = files.open_database(path);
    framix::db_stream db = framix::open_db_stream(*file);
    discard sink;
    std::ostream out(&sink);
    for (auto _ : state) benchmark::DoNotOptimize(framix::list_directory(db, path, out));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(fs::file_size(path)));
}
BENCHMARK(directory)->Arg(8192)->Arg(16384)->Arg(32767)->Unit(benchmark::kMillisecond);

// One picture of the given width and height, exported to a real file.
void export_picture(benchmark::State& state) {
    const std::string path = database_file(1, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const framix::session_files files = framix::disk_session_files();
    const auto file = files.open_database(path);
    framix::db_stream db = framix::open_db_stream(*file);
    const std::string output = work_folder() / "out.bmp";
    std::ostringstream console;
    for (auto _ : state) {
        if (framix::export_picture(output, db, 0, files.output, console) != 0) state.SkipWithError("export failed");
        console.str("");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(fs::file_size(output)));
}
// 32767 wide: 4096 bytes a row, no fill. 32751 wide: 4094 bytes and 2 of fill.
BENCHMARK(export_picture)
    ->Args({32767, 8192})->Args({32767, 16384})->Args({32767, 32767})
    ->Args({32751, 8192})->Args({32751, 16384})->Args({32751, 32767})
    ->Unit(benchmark::kMillisecond);

// The bundled sample: list, export each picture, quit.
void sample_session(benchmark::State& state) {
    const fs::path folder = work_folder() / "session";
    fs::create_directories(folder);
    fs::copy_file(FRAMIX_SAMPLE, folder / "VeskPics.PDB", fs::copy_options::overwrite_existing);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    const framix::session_files files = framix::disk_session_files();
    discard sink;
    std::ostream out(&sink);
    for (auto _ : state) {
        std::istringstream in("VeskPics.PDB x 0 0.bmp x 1 1.bmp x 2 2.bmp x 3 3.bmp q");
        benchmark::DoNotOptimize(framix::run_session(in, out, files));
    }
    fs::current_path(previous);
}
BENCHMARK(sample_session)->Unit(benchmark::kMicrosecond);

// Rows of a 1-bit drawing: mostly clear, with short strokes (as the deflate's tests make them).
std::vector<std::uint8_t> drawing_rows(std::size_t size) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> out(size, 0xFF);
    for (std::size_t at = 0; at + 8 < size; at += 1 + random() % 40) {
        for (int k = 0; k < 1 + static_cast<int>(random() % 3); ++k) out[at + k] = static_cast<std::uint8_t>(random());
    }
    return out;
}

// `state.range(0)` MiB of drawing rows deflated by one deflater kept from run to run, as the
// zip keeps it: 1 MiB whole, or more pushed 1 MiB at a time, as the page streams a large BMP.
void deflate_rows(benchmark::State& state) {
    const std::vector<std::uint8_t> part = drawing_rows(std::size_t{1} << 20);
    const auto parts = static_cast<int>(state.range(0));
    framix::deflater d;
    std::vector<std::uint8_t> out;
    std::size_t deflated = 0;
    for (auto _ : state) {
        if (parts == 1) {
            framix::deflate(d, part, out);
            deflated = out.size();
            continue;
        }
        deflated = 0;
        for (int k = 0; k < parts; ++k) {
            out.clear();
            framix::deflate_push(d, part, k == parts - 1, out);
            deflated += out.size();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * parts * static_cast<std::int64_t>(part.size()));
    state.counters["ratio"] = static_cast<double>(parts) * static_cast<double>(part.size()) / static_cast<double>(deflated);
}
BENCHMARK(deflate_rows)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
