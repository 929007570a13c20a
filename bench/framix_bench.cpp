// In-process benchmarks of the real code on real files: the directory of the largest database,
// the export of the largest pictures, and a whole session on the bundled sample. Each size is
// timed at a quarter, a half and the whole, so that any growth beyond linear shows. Besides,
// the page's deflate of drawing rows, whole and streamed, and the core's PNG of a drawing (its
// size against zlib's level 9, its speed against a zip entry of the BMP).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <sstream>

#include "bitmap/bitmap.h"
#include "bitmap/png.h"
#include "console/session.h"
#include "deflate/deflate.h"
#include "program/real_session.h"
#include "pdb_builder.h"

#include <libdeflate.h>
#include <zlib.h>

#include "line_art.h"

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

// ---- the PNG ----

// A drawing of `width` x `height` as the handheld stores it: strokes on a clear ground (clear
// pixels are clear bits), the sample's kind of picture.
std::string drawing_database(int width, int height) {
    std::mt19937 random(9);
    std::string rows(fixture::row_bytes(width) * static_cast<std::size_t>(height), '\0');
    for (std::size_t at = 0; at + 4 < rows.size(); at += 1 + random() % 60) {
        for (int k = 0; k < 1 + static_cast<int>(random() % 3); ++k) rows[at + k] = static_cast<char>(random());
    }
    return fixture::make_database({{"drawing", static_cast<std::int16_t>(width), static_cast<std::int16_t>(height), rows}});
}

std::uint32_t be32(const std::string& s, std::size_t at) { return fixture::be32_at(s, at); }

// The PNG's image data (its zlib stream) and the filtered rows it holds.
std::string image_data(const std::string& png) {
    std::string data;
    for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + be32(png, at)) {
        if (png.compare(at + 4, 4, "IDAT") == 0) data += png.substr(at + 8, be32(png, at));
    }
    return data;
}

// What zlib's level 9 makes of the rows the PNG holds, filters and all.
std::size_t zlib_level_9(const std::string& zlib_stream, std::size_t filtered_size) {
    std::vector<std::uint8_t> filtered(filtered_size);
    uLongf size = static_cast<uLongf>(filtered_size);
    uncompress(filtered.data(), &size, reinterpret_cast<const Bytef*>(zlib_stream.data()), static_cast<uLong>(zlib_stream.size()));
    uLongf out_size = compressBound(size);
    std::vector<std::uint8_t> out(out_size);
    compress2(out.data(), &out_size, filtered.data(), size, 9);
    return out_size;
}

// The PNG of one drawing of `range(0)` pixels a side at scale `range(1)`, one deflater kept from
// picture to picture as the page keeps it; counters: its image data against zlib's level 9 of
// the same rows (the aim: at most 1.05), and the pixels written a second.
void png_of_a_drawing(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const int scale = static_cast<int>(state.range(1));
    const std::string db_bytes = drawing_database(side, side);
    std::istringstream in(db_bytes);
    framix::db_stream db = framix::open_db_stream(*in.rdbuf());
    const framix::picture_header p = framix::read_picture_header(db, 0);
    framix::deflater d;
    std::ostringstream out;
    for (auto _ : state) {
        out.str("");
        framix::write_png(out, db, p, {scale, framix::picture_colours::handheld}, d);
    }
    const std::string png = out.str();
    const std::size_t data = image_data(png).size();
    state.counters["bytes"] = static_cast<double>(png.size());
    const std::size_t row = (static_cast<std::size_t>(side * scale) + 7) / 8 + 1;
    const std::size_t zlib = zlib_level_9(image_data(png), row * static_cast<std::size_t>(side * scale));
    state.counters["vs_zlib9"] = static_cast<double>(data) / static_cast<double>(zlib);
    state.counters["Mpixels/s"] = benchmark::Counter(static_cast<double>(side) * side * scale * scale / 1e6 * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(png_of_a_drawing)
    ->Args({160, 1})->Args({160, 4})->Args({160, 8})->Args({2048, 1})->Args({8192, 1})->Args({4096, 2})
    ->Unit(benchmark::kMillisecond);

// What a zip entry of the same drawing costs as a BMP: written and deflated, as the page's zip
// does it, beside png_of_a_drawing at 160 x 1.
void zip_entry_of_a_bmp(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const std::string db_bytes = drawing_database(side, side);
    std::istringstream in(db_bytes);
    framix::db_stream db = framix::open_db_stream(*in.rdbuf());
    const framix::picture_header p = framix::read_picture_header(db, 0);
    framix::deflater d;
    std::ostringstream out;
    std::vector<std::uint8_t> deflated;
    for (auto _ : state) {
        out.str("");
        framix::write_bmp(out, db, p);
        const std::string bmp = out.str();
        framix::deflate(d, {reinterpret_cast<const std::uint8_t*>(bmp.data()), bmp.size()}, deflated);
    }
    state.counters["bytes"] = static_cast<double>(deflated.size());
}
BENCHMARK(zip_entry_of_a_bmp)->Arg(160)->Arg(8192)->Unit(benchmark::kMillisecond);

// ---- the deflater and the CRC against their peers ----

// The BMPs of line-art drawings as the zip deflates them, each a stream of its own: 256 of
// 160 x 160 (3 KB each), or 2 of 4096 x 4096 (2 MB each).
const std::vector<std::string>& line_art_bmps(int side) {
    static std::map<int, std::vector<std::string>> made;
    std::vector<std::string>& bmps = made[side];
    if (bmps.empty()) {
        const int count = side <= 160 ? 256 : 2;
        for (int i = 0; i < count; ++i) {
            const std::string db = fixture::make_database({line_art::picture(side, side, static_cast<unsigned>(500 + i))});
            std::istringstream in(db);
            framix::db_stream stream = framix::open_db_stream(*in.rdbuf());
            std::ostringstream bmp;
            framix::write_bmp(bmp, stream, framix::read_picture_header(stream, 0));
            bmps.push_back(bmp.str());
        }
    }
    return bmps;
}

std::span<const std::uint8_t> bytes_of(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// Runs `deflate_one` (which gives the raw deflate's size) over every BMP; counters: the bytes
// deflated a second, and the deflated size against the BMPs'.
void deflate_bmps(benchmark::State& state, const auto& deflate_one) {
    const std::vector<std::string>& bmps = line_art_bmps(static_cast<int>(state.range(0)));
    std::size_t in = 0;
    std::size_t out = 0;
    for (auto _ : state) {
        in = out = 0;
        for (const std::string& bmp : bmps) {
            out += deflate_one(bytes_of(bmp));
            in += bmp.size();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in));
    state.counters["deflated"] = static_cast<double>(out);
    state.counters["ratio"] = static_cast<double>(in) / static_cast<double>(out);
}

// The core's deflater at the zip's settings, one kept from BMP to BMP as the zip keeps it. The
// aims: at least 0.8 x deflate_bmps_libdeflate_6's bytes a second, at most 1.01 x its size, and
// never slower nor larger than deflate_bmps_zlib_6.
void deflate_bmps_framix(benchmark::State& state) {
    framix::deflater d;
    std::vector<std::uint8_t> out;
    deflate_bmps(state, [&](std::span<const std::uint8_t> bmp) {
        framix::deflate(d, bmp, out);
        return out.size();
    });
}

void deflate_bmps_zlib_6(benchmark::State& state) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<std::uint8_t> out;
    deflate_bmps(state, [&](std::span<const std::uint8_t> bmp) {
        deflateReset(&z);
        out.resize(deflateBound(&z, static_cast<uLong>(bmp.size())));
        z.next_in = const_cast<Bytef*>(bmp.data());
        z.avail_in = static_cast<uInt>(bmp.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        return static_cast<std::size_t>(z.total_out);
    });
    deflateEnd(&z);
}

void deflate_bmps_libdeflate_6(benchmark::State& state) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    std::vector<std::uint8_t> out;
    deflate_bmps(state, [&](std::span<const std::uint8_t> bmp) {
        out.resize(libdeflate_deflate_compress_bound(c, bmp.size()));
        return libdeflate_deflate_compress(c, bmp.data(), bmp.size(), out.data(), out.size());
    });
    libdeflate_free_compressor(c);
}
BENCHMARK(deflate_bmps_framix)->Arg(160)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(deflate_bmps_zlib_6)->Arg(160)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(deflate_bmps_libdeflate_6)->Arg(160)->Arg(4096)->Unit(benchmark::kMillisecond);

// The CRC-32 of `range(0)` KiB of a drawing's BMP; the aim: at least half crc32_zlib's bytes a
// second.
void crc32_of(benchmark::State& state, const auto& crc) {
    const std::string& bmp = line_art_bmps(4096).front();
    const std::span<const std::uint8_t> bytes = bytes_of(bmp).first(static_cast<std::size_t>(state.range(0)) * 1024);
    for (auto _ : state) benchmark::DoNotOptimize(crc(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void crc32_framix(benchmark::State& state) { crc32_of(state, [](std::span<const std::uint8_t> b) { return framix::crc32(b); }); }
void crc32_zlib(benchmark::State& state) {
    crc32_of(state, [](std::span<const std::uint8_t> b) { return ::crc32(0, b.data(), static_cast<uInt>(b.size())); });
}
void crc32_libdeflate(benchmark::State& state) {
    crc32_of(state, [](std::span<const std::uint8_t> b) { return libdeflate_crc32(0, b.data(), b.size()); });
}
BENCHMARK(crc32_framix)->Arg(3)->Arg(1024);
BENCHMARK(crc32_zlib)->Arg(3)->Arg(1024);
BENCHMARK(crc32_libdeflate)->Arg(3)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
