// framix-export: each database read once, record by record, each picture written in the
// format asked for by its row of the core's table: INDEX-NAME.bmp by the core's export, the same
// bytes as the dialogue's, or in another format by the core's writer, the same bytes as the
// page's.
#include "export.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string_view>
#include <thread>
#include <utility>

#include "bitmap/formats.h"
#include "command/png_ahead.h"
#include "database/names.h"
#include "database/verdict.h"
#include "deflate/deflate.h"
#include "zip/zip.h"

namespace framix {
namespace {

constexpr std::string_view program_name = "framix-export";

// The choices as the core names them: "1 to 8", "handheld, black-on-white or ...".
std::string scales() { return std::to_string(smallest_scale) + " to " + std::to_string(largest_scale); }

// "a, b or c".
std::string listed(const std::vector<std::string>& items, std::string_view last_joint = " or ") {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? std::string(last_joint) : ", ") + items[i];
    return text;
}

std::string colour_choices() {
    std::vector<std::string> names;
    for (const colours_row& c : colour_table) names.emplace_back(c.name);
    return listed(names);
}

// The formats that take a scale and colours: "--format png or svg".
std::string chosen_formats() {
    std::vector<std::string> names;
    for (const picture_format& f : picture_formats())
        if (f.chosen) names.emplace_back(f.name);
    return "--format " + listed(names);
}

// What the page names the zips of each format: of one database, and of several.
std::string zip_names(std::string_view database) {
    std::vector<std::string> names;
    for (const picture_format& f : picture_formats())
        names.push_back(database.empty() ? databases_zip_file_name(f) : zip_file_name(database, f));
    return listed(names);
}

// The encodings --names takes, as the core names them: "auto, utf-8, ... or big5".
constexpr std::string_view automatic_encoding = "auto";

std::string encoding_choices() {
    std::string text(automatic_encoding);
    for (std::size_t i = 0; i < code_pages.size(); ++i)
        text += (i + 1 == code_pages.size() ? " or " : ", ") + std::string(code_pages[i].label);
    return text;
}

// Threads for the PNGs: one (none beside the program's own) up to more than any machine has
// cores to give a run.
constexpr int fewest_threads = 1;
constexpr int most_threads = 256;

std::string thread_range() { return std::to_string(fewest_threads) + " to " + std::to_string(most_threads); }

std::string usage_text() {
    return "Usage: framix-export [OPTION]... DATABASE...\n"
           "Writes every picture of each VeskPaint picture database (a Palm OS .PDB) as a BMP file,\n"
           "INDEX-NAME.bmp (or in another format, with --format), into a new folder named after\n"
           "the database, beside it.\n"
           "\n"
           "  --into DIR   write the pictures into DIR instead (made when it is not there);\n"
           "               with several databases, each into a folder of its own in DIR\n"
           "  --zip FILE   write every picture into one zip FILE instead, with several\n"
           "               databases each in a folder of its own (the page names it by\n"
           "               format " + zip_names("DATABASE") + ",\n"
           "               and " + zip_names({}) + " for several)\n"
           "  --force      write over files that are there already (never over a database)\n"
           "  --anyway     export even a file that does not read as a picture database\n"
           "  --format F   write each picture in the format F, INDEX-NAME.F: " + format_choices() + "\n"
           "               (the first, the dialogue's, when not given)\n"
           "  --png        the same as --format png\n"
           "  --scale N    with " + chosen_formats() + ", each pixel a square of N pixels a side\n"
           "               (" + scales() + "; 1)\n"
           "  --colours C  with " + chosen_formats() + ", in the colours C:\n"
           "               " + colour_choices() + "\n"
           "               (the first, the BMP's, when not given; also --colors)\n"
           "  --threads N  with --png, make the PNGs on N threads (" + thread_range() + ";\n"
           "               as many as the machine runs at once when not given)\n"
           "  --names E    read names that are no UTF-8 in the encoding E:\n"
           "               " + encoding_choices() + "\n"
           "               (auto, the language's, when not given; utf-8 reads each byte\n"
           "               that is part of no character as U+FFFD)\n"
           "  --list       print the directory of each database, write nothing\n"
           "  --help       print this help and exit\n"
           "  --version    print the version and exit\n"
           "\n"
           "Exit status: 0 when every picture was written, 1 when any was not, 2 for a usage error.\n";
}

constexpr std::string_view try_help = "Try 'framix-export --help' for more information.\n";

constexpr std::string_view not_every_byte = "Not every byte was written";

// Said after the core's sentence on a file that is no picture database.
constexpr std::string_view exported_only_anyway = " It is exported only with --anyway.";
constexpr std::string_view length_unknown = "Cannot tell how long the file is";
constexpr std::string_view modification_unknown = "Cannot tell when the file was last modified";

// Progress is shown after this many pictures, so that a terminal is not the slowest part.
constexpr int progress_step = 256;

struct options {
    std::optional<std::string> into;
    std::optional<std::string> zip;
    bool write_over = false;
    bool anyway = false;
    const picture_format* format = &bmp_format();
    std::optional<int> scale;
    std::optional<picture_colours> colours;
    std::optional<int> threads;
    std::optional<code_page> names;  // none: the language's
    bool list = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> databases;
};

// A number of decimal digits only, small enough to hold; nothing for anything else.
std::optional<int> whole_number(const std::string& text) {
    constexpr std::size_t most_digits = 6;
    if (text.empty() || text.size() > most_digits) return std::nullopt;
    int n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = 10 * n + (c - '0');
    }
    return n;
}

// The options, or the usage error that stops them.
struct parsed {
    options given;
    std::string error;
};

parsed parse(const std::vector<std::string>& arguments) {
    parsed p;
    const auto usage_error = [&p](std::string error) {
        p.error = std::move(error);
        return p;
    };
    bool options_end = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // The value of an option that takes one, as "--name VALUE" or "--name=VALUE".
        const auto takes = [&](std::string_view name) { return a == name || a.starts_with(std::string(name) + "="); };
        const auto value = [&]() -> std::optional<std::string> {
            if (a.find('=') != std::string::npos) return a.substr(a.find('=') + 1);
            if (i + 1 == arguments.size()) return std::nullopt;
            return arguments[++i];
        };
        if (options_end || a.size() < 2 || a[0] != '-') {
            p.given.databases.push_back(a);
        } else if (a == "--") {
            options_end = true;
        } else if (takes("--into")) {
            p.given.into = value();
            if (!p.given.into || p.given.into->empty()) return usage_error("option '--into' needs a folder");
        } else if (takes("--zip")) {
            p.given.zip = value();
            if (!p.given.zip || p.given.zip->empty()) return usage_error("option '--zip' needs a file");
        } else if (takes("--scale")) {
            const std::optional<std::string> n = value();
            if (!n || n->size() != 1 || (*n)[0] < '0' + smallest_scale || (*n)[0] > '0' + largest_scale)
                return usage_error("option '--scale' takes a whole number from " + scales());
            p.given.scale = (*n)[0] - '0';
        } else if (takes("--threads")) {
            const std::optional<std::string> n = value();
            p.given.threads = n ? whole_number(*n) : std::nullopt;
            if (!p.given.threads || *p.given.threads < fewest_threads || *p.given.threads > most_threads)
                return usage_error("option '--threads' takes a whole number from " + thread_range());
        } else if (takes("--colours") || takes("--colors")) {
            const std::optional<std::string> name = value();
            p.given.colours = name ? colours_named(*name) : std::nullopt;
            if (!p.given.colours)
                return usage_error("option '--colours' takes " + colour_choices());
        } else if (takes("--names")) {
            const std::optional<std::string> label = value();
            if (!label) return usage_error("option '--names' takes " + encoding_choices());
            const bool automatic = ascii_lowered(*label) == automatic_encoding;
            p.given.names = automatic ? std::nullopt : code_page_named(*label);
            if (!automatic && !p.given.names) return usage_error("option '--names' takes " + encoding_choices());
        } else if (takes("--format")) {
            const std::optional<std::string> name = value();
            p.given.format = name ? format_named(*name) : nullptr;
            if (!p.given.format) return usage_error("option '--format' takes " + format_choices());
        } else if (a == "--png") {
            p.given.format = format_named("png");
        } else if (a == "--force") {
            p.given.write_over = true;
        } else if (a == "--anyway") {
            p.given.anyway = true;
        } else if (a == "--list") {
            p.given.list = true;
        } else if (a == "--help" || a == "-h") {
            p.given.help = true;
        } else if (a == "--version") {
            p.given.version = true;
        } else {
            return usage_error("unknown option '" + a + "'");
        }
    }
    if ((p.given.scale || p.given.colours) && !p.given.format->chosen)
        return usage_error("options '--scale' and '--colours' are for " + chosen_formats());
    if (p.given.zip && p.given.into) return usage_error("options '--zip' and '--into' cannot go together");
    if (p.given.zip && p.given.list) return usage_error("options '--zip' and '--list' cannot go together");
    if (p.given.databases.empty() && !p.given.help && !p.given.version) return usage_error("no database given");
    return p;
}

// How far the export has come, on a line of its own that each report writes over.
struct progress_line {
    std::ostream& errors;
    bool shown = false;
    std::size_t length = 0;

    void show(const std::string& text) {
        errors << '\r' << text;
        if (text.size() < length) errors << std::string(length - text.size(), ' ') << '\r' << text;
        length = text.size();
        shown = true;
        errors.flush();
    }
    // Before any other line, on either stream, so that it starts at the start; that line's
    // writing sends this out first.
    void clear() {
        if (!shown) return;
        errors << '\r' << std::string(length, ' ') << '\r';
        shown = false;
    }
};

// Of one kind of failure, a database's first this many are said each on a line; the rest only
// counted, and said in one line after them.
constexpr int lines_of_a_kind = 10;

// A picture the core refuses to export: a kind of its own, whatever the picture's numbers.
constexpr std::string_view refused_kind = "Image of a size that cannot be exported";

// How many failures of each kind one database has met, in the order first met. A kind is for
// now the failure's reason, in the system's words.
using failure_counts = std::vector<std::pair<std::string, int>>;

// Counts a failure of `kind`; true while it is among the first of its kind, to be said whole.
bool count_failure(failure_counts& counts, const std::string& kind) {
    auto found = std::find_if(counts.begin(), counts.end(), [&kind](const auto& c) { return c.first == kind; });
    if (found == counts.end()) found = counts.insert(counts.end(), {kind, 0});
    return ++found->second <= lines_of_a_kind;
}

// One whole line on `to`, with what `other` holds sent before it and the line itself at once,
// so that the two streams into one file never cut into each other's lines.
void write_line(std::ostream& to, std::ostream& other, const std::string& line) {
    other.flush();
    to << line << '\n';
    to.flush();
}

// What one database put into the zip, said once the zip is whole (or is not).
struct zipped_database {
    std::string database;
    int written = 0;
    int count = 0;
};

// The zip of --zip, made at the first database that goes into it; a zip that could not be made
// is tried no more.
struct zip_being_made {
    bool tried = false;
    std::unique_ptr<std::streambuf> file = nullptr;
    zip_writer writer{};
    // The keys of the databases' folders in it (folder_key).
    std::set<std::string> folders{};
    std::vector<zipped_database> databases{};
};

struct run {
    const options& given;
    const export_console& console;
    const export_files& files;
    code_page handheld;
    progress_line progress{console.errors};
    // The failures of the database being exported.
    failure_counts failures{};
    // How many of them found the file's name taken.
    int names_taken = 0;
    // The pictures' deflated data, one stream after another, for a format that deflates.
    std::unique_ptr<deflater> deflating = nullptr;
    // The threads that make pictures of a format that deflates ahead, with more than one
    // thread asked for.
    std::unique_ptr<png_workers, void (*)(png_workers*)> workers{nullptr, nullptr};
    // The keys of the folders taken so far (folder_key) in each place that folders are made in.
    std::map<std::string, std::set<std::string>> taken_folders{};
    zip_being_made zip{};

    void say(const std::string& line) {
        progress.clear();
        write_line(console.out, console.errors, line);
    }
    void fail(const std::string& what, const std::string& why) {
        progress.clear();
        write_line(console.errors, console.out, std::string(program_name) + ": " + what + ": " + why);
    }
    // A picture not written: said whole while among the first of its kind.
    void fail_picture(const std::string& what, const std::string& why, const std::string& kind) {
        if (count_failure(failures, kind)) fail(what, why);
    }
    // A file not made or not whole, counted by its reason; a name taken is one that --force
    // would write over.
    void fail_file(const std::string& name, const export_failure& failure) {
        if (failure.kind == file_failure_kind::exists) ++names_taken;
        fail_picture(name, failure.why, failure.why);
    }
};

// After a database's pictures: how many more of each kind failed than were said, and, for
// files that are there already, that --force writes over them.
void sum_up_failures(run& r, const std::string& database) {
    for (const auto& [kind, count] : r.failures)
        if (count > lines_of_a_kind)
            r.fail(database, "... and " + std::to_string(count - lines_of_a_kind) + " more not written: " + kind);
    const int taken = r.names_taken;
    if (taken > 0)
        r.fail(database, std::to_string(taken) + (taken == 1 ? " file is" : " files are") +
                             " there already; --force writes over " + (taken == 1 ? "it" : "them"));
    r.failures.clear();
    r.names_taken = 0;
}

// Where the pictures of `database` go: into DIR itself for one database given with --into DIR,
// into a folder of its own there for each of several (as the page's zip of several has them),
// else into a folder beside it. Each folder is named by the core's rule for names, of the
// database's file name read as a stored name is (in the user's code page where it is no
// UTF-8), and no two databases of the run share one, in any case.
std::string folder_for(run& r, const std::string& database) {
    if (r.given.into && r.given.databases.size() == 1) return *r.given.into;
    const std::size_t folder_length = r.files.folder_part_length(database);
    const std::string shown =
        shown_text(name_text(std::string_view(database).substr(folder_length), r.console.handheld));
    const std::string place = r.given.into ? *r.given.into : database.substr(0, folder_length);
    const auto folder_named = r.given.into ? zip_folder_name : folder_beside_name;
    const std::string folder =
        first_free_folder(r.taken_folders[place], [&](int number) { return folder_named(shown, number); });
    return r.files.path_in_folder(place, folder);
}

// What came of one picture: written, not written, or not written for want of room, after
// which no other fits either.
enum class picture_outcome { written, failed, no_room };

picture_outcome failed_for(const export_failure& failure) {
    return failure.kind == file_failure_kind::no_space ? picture_outcome::no_room : picture_outcome::failed;
}

// A picture the core refuses to write as asked, said so.
bool refused_picture(run& r, const std::string& database, std::int16_t index, const directory_entry& entry) {
    const std::string refusal = r.given.format->refusal(entry.header, index);
    if (!refusal.empty()) r.fail_picture(database, refusal, std::string(refused_kind));
    return !refusal.empty();
}

// Named as the page names each picture in its zip, so that the files sort as the pictures do.
std::string picture_name(const run& r, const directory_entry& entry, std::int16_t index, std::int16_t count) {
    const std::string_view extension = r.given.format->extension;
    return entry_names_of(entry.name, r.handheld, index, count, extension.size()).zip_entry + std::string(extension);
}

picture_choice choice_of(const run& r) {
    return {r.given.scale.value_or(smallest_scale), r.given.colours.value_or(picture_colours::handheld)};
}

// The picture in the format, colours and scale asked for (the one a worker made, where one
// did); flushed. A deflater is made at the first picture of a format that deflates.
void write_picture(run& r, std::ostream& image, db_stream& db, const directory_entry& entry, png_job* made) {
    const picture_format& format = *r.given.format;
    if (made) {
        const std::string& picture = made_png(*r.workers, *made);
        image.write(picture.data(), static_cast<std::streamsize>(picture.size()));
    } else {
        if (format.deflates && !r.deflating) r.deflating = std::make_unique<deflater>();
        format.write(image, db, entry.header, choice_of(r), r.deflating.get());
    }
    image.flush();
}

// A picture that did not reach its file whole, or was not given its name, said so.
picture_outcome not_written(run& r, const std::string& name, export_failure& failure) {
    if (failure.why.empty()) failure.why = not_every_byte;
    r.fail_file(name, failure);
    return failed_for(failure);
}

// Writes one picture (or names the file a worker wrote it into); said on the console when it
// was not written whole.
picture_outcome export_one(run& r, db_stream& db, const std::string& database, const export_folder& folder,
                           const std::string& folder_name, std::int16_t index, std::int16_t count,
                           const directory_entry& entry, png_job* made) {
    if (refused_picture(r, database, index, entry)) return picture_outcome::failed;
    const std::string file_name = picture_name(r, entry, index, count);
    const std::string name = r.files.path_in_folder(folder_name, file_name);
    export_failure failure;
    if (made) made_png(*r.workers, *made);  // waited for: its file, where a worker wrote it into one
    if (made && made->file) {
        if (!r.files.close_named(*made->file, file_name, failure) || !made->written) return not_written(r, name, failure);
        return picture_outcome::written;
    }
    const std::unique_ptr<std::streambuf> file = r.files.create(folder, file_name, r.given.write_over, failure);
    if (!file) {
        r.fail_file(name, failure);
        return failed_for(failure);
    }
    std::ostream image(file.get());
    write_picture(r, image, db, entry, made);
    const bool written = static_cast<bool>(image);
    if (!r.files.close(*file, failure) || !written) return not_written(r, name, failure);
    return picture_outcome::written;
}

// A database's pictures in turn, each read, and its PNG begun on a worker, ahead of its turn:
// twice as many as there are workers, so that none waits while a file is made, and no more
// rows than the workers' bound.
struct picture_in_turn {
    std::int16_t index = 0;
    directory_entry entry{};
    std::shared_ptr<png_job> png = nullptr;  // none: made in its turn
};

// Where `make_file` is given, each PNG made ahead is written on its worker into the file it
// makes, which takes its name in its turn.
struct pictures_in_turn {
    db_stream& db;
    std::int16_t count;
    std::function<std::unique_ptr<std::streambuf>()> make_file = nullptr;
    std::int16_t next = 0;
    std::deque<picture_in_turn> ahead{};
};

constexpr std::size_t pictures_ahead_per_worker = 2;

bool more_ahead(const run& r, const pictures_in_turn& p) {
    if (p.next >= p.count) return false;
    if (p.ahead.empty()) return true;
    if (!r.workers) return false;
    return p.ahead.size() < pictures_ahead_per_worker * static_cast<std::size_t>(*r.given.threads) &&
           rows_in_flight(*r.workers) < rows_in_flight_limit;
}

// The next picture, the first of all the first time; none once every picture has been given.
std::optional<picture_in_turn> next_picture(run& r, pictures_in_turn& p) {
    while (more_ahead(r, p)) {
        picture_in_turn picture{p.next++};
        read_directory_entry(p.db, picture.index, picture.entry);
        const picture_header& header = picture.entry.header;
        if (r.workers && r.given.format->refusal(header, picture.index).empty() && can_make_ahead(header))
            picture.png = make_ahead(*r.workers, p.db, header, *r.given.format, choice_of(r), p.make_file);
        p.ahead.push_back(std::move(picture));
    }
    if (p.ahead.empty()) return std::nullopt;
    picture_in_turn picture = std::move(p.ahead.front());
    p.ahead.pop_front();
    return picture;
}

// The pictures read ahead and not taken: their PNGs are not to be made.
void stop_ahead(run& r, pictures_in_turn& p) {
    p.ahead.clear();
    if (r.workers) forget_waiting(*r.workers);
}

// Makes a folder, or finds one there, and opens it; nullptr, said on the console, when neither.
export_folder open_folder(run& r, const std::string& folder) {
    std::string failure;
    export_folder opened = r.files.open_folder(folder, failure);
    if (!opened) r.fail(folder, failure);
    return opened;
}

// Every picture of the open database into its folder (and the folder given with --into first,
// where that holds the folder), up to the first that finds no room; gives how many were written.
int export_pictures(run& r, db_stream& db, const std::string& database, std::int16_t count) {
    const std::string folder = folder_for(r, database);
    const bool inside_into = r.given.into && folder != *r.given.into;
    if (inside_into && !open_folder(r, *r.given.into)) return 0;
    const export_folder opened = open_folder(r, folder);
    if (!opened) return 0;
    int written = 0;
    pictures_in_turn pictures{db, count};
    // A file that replaces another is made in its turn, as the rules for replacing decide then.
    if (r.workers && !r.given.write_over && r.files.create_unnamed && r.files.close_named)
        pictures.make_file = [&files = r.files, opened] { return files.create_unnamed(opened); };
    while (const std::optional<picture_in_turn> p = next_picture(r, pictures)) {
        const picture_outcome outcome = export_one(r, db, database, opened, folder, p->index, count, p->entry, p->png.get());
        if (outcome == picture_outcome::written) ++written;
        if (outcome == picture_outcome::no_room) break;
        if (r.console.progress && (p->index + 1) % progress_step == 0)
            r.progress.show(database + ": " + std::to_string(p->index + 1) + " of " + std::to_string(count));
    }
    stop_ahead(r, pictures);
    sum_up_failures(r, database);
    r.say(database + ": " + std::to_string(written) + " of " + std::to_string(count) + " pictures written into " +
          folder);
    return written;
}

// The zip of --zip made, in its folder, as a temporary file named only once whole; false, said,
// when it cannot be, and for every database after that.
bool zip_made(run& r) {
    zip_being_made& z = r.zip;
    if (z.tried) return z.file != nullptr;
    z.tried = true;
    const std::string& name = *r.given.zip;
    const std::size_t folder_length = r.files.folder_part_length(name);
    const std::string folder_name = folder_length == 0 ? std::string(".") : name.substr(0, folder_length);
    const export_folder folder = open_folder(r, folder_name);
    if (!folder) return false;
    export_failure failure;
    z.file = r.files.create(folder, name.substr(folder_length), r.given.write_over, failure);
    if (!z.file) {
        r.fail(name, failure.why + (failure.kind == file_failure_kind::exists ? "; --force writes over it" : ""));
        return false;
    }
    z.writer.output = [file = z.file.get()](std::span<const std::uint8_t> bytes) {
        const auto count = static_cast<std::streamsize>(bytes.size());
        return file->sputn(reinterpret_cast<const char*>(bytes.data()), count) == count;
    };
    return true;
}

// Where a database's pictures go in the zip: at its top for one database, in a folder of its
// own for each of several, named as the page's zip of several names them.
std::string zip_folder_for(run& r, const std::string& database) {
    if (r.given.databases.size() == 1) return {};
    const std::size_t folder_length = r.files.folder_part_length(database);
    const std::string shown =
        shown_text(name_text(std::string_view(database).substr(folder_length), r.console.handheld));
    return first_free_folder(r.zip.folders, [&](int number) { return zip_folder_name(shown, number); }) + "/";
}

// Every picture of the open database into the zip, each dated by the database's modification
// time; the rest of it given up when the zip can take no more. False when any was left out.
bool zip_pictures(run& r, db_stream& db, std::streambuf& file, const std::string& database, std::int16_t count) {
    const std::optional<std::int64_t> modified = r.files.database_modified ? r.files.database_modified(file) : std::nullopt;
    if (!modified) {
        r.fail(database, std::string(modification_unknown));
        return false;
    }
    if (!zip_made(r)) return false;
    const std::string folder = zip_folder_for(r, database);
    zip_writer& z = r.zip.writer;
    int written = 0;
    pictures_in_turn pictures{db, count};
    for (std::optional<picture_in_turn> p; !z.failed && (p = next_picture(r, pictures));) {
        if (refused_picture(r, database, p->index, p->entry)) continue;
        zip_begin_entry(z, folder + picture_name(r, p->entry, p->index, count), r.given.format->in_zip, *modified);
        zip_entry_buffer buffer(z);
        std::ostream image(&buffer);
        write_picture(r, image, db, p->entry, p->png.get());
        zip_end_entry(z);
        if (!z.failed) ++written;
        if (r.console.progress && (p->index + 1) % progress_step == 0)
            r.progress.show(database + ": " + std::to_string(p->index + 1) + " of " + std::to_string(count));
    }
    stop_ahead(r, pictures);
    sum_up_failures(r, database);
    r.zip.databases.push_back({database, written, count});
    return written == count;
}

// The zip ended and given its name, then what each database put into it said: nothing of it
// where the zip did not arrive whole. False when it did not.
bool finish_zip(run& r) {
    zip_being_made& z = r.zip;
    if (!z.file) return true;
    const bool ended = zip_end(z.writer);
    export_failure failure;
    const bool closed = r.files.close(*z.file, failure);
    z.file.reset();
    const bool whole = ended && closed;
    if (!whole) r.fail(*r.given.zip, failure.why.empty() ? std::string(not_every_byte) : failure.why);
    for (const zipped_database& d : z.databases)
        r.say(d.database + ": " + std::to_string(whole ? d.written : 0) + " of " + std::to_string(d.count) +
              " pictures written into " + *r.given.zip);
    return whole;
}

// The open file's length, as the verdict weighs what its header claims against it.
std::optional<std::uint64_t> length_of(std::streambuf& file) {
    const std::streamoff end = file.pubseekoff(0, std::ios::end, std::ios::in);
    if (end < 0) return std::nullopt;
    return static_cast<std::uint64_t>(end);
}

// Why nothing of the open file is to be written: it does not read as a picture database (or
// how long it is cannot be told); empty when it does.
std::string refusal_of(db_stream& db, std::streambuf& file) {
    const std::optional<std::uint64_t> length = length_of(file);
    if (!length) return std::string(length_unknown);
    const database_verdict verdict = judge_database(db, *length);
    return verdict.picture_database ? std::string() : verdict.why + std::string(exported_only_anyway);
}

// One database, listed or exported; false when anything failed. A file that is no picture
// database is written nothing of, not even its folder, unless asked for all the same.
bool take_database(run& r, const std::string& database) {
    std::string failure;
    const std::unique_ptr<std::streambuf> file = r.files.open_database(database, failure);
    if (!file) {
        r.fail(database, failure);
        return false;
    }
    db_stream db = open_db_stream(*file);
    bool all = true;
    if (r.given.list) {
        name_display names = r.console.names;
        names.handheld = r.handheld;
        list_directory(db, database, r.console.out, names);
    } else if (const std::string refusal = r.given.anyway ? std::string() : refusal_of(db, *file); !refusal.empty()) {
        r.fail(database, refusal);
        all = false;
    } else {
        const std::int16_t count = read_record_count(db);
        if (count < 0) {
            r.fail(database, "No picture database: its record count is " + std::to_string(count));
            all = false;
        } else {
            all = r.given.zip ? zip_pictures(r, db, *file, database, count)
                              : export_pictures(r, db, database, count) == count;
        }
    }
    if (!r.files.close_database(*file)) {
        r.fail(database, "Failed to close");
        all = false;
    }
    return all;
}

// What standard output was given is part of what was asked for (a summary that never arrived
// reports nothing): a write there that failed is said with its reason and fails the run.
int finish(const export_console& console, int status) {
    console.out.flush();
    if (!console.out) {
        const std::string why = console.out_failure ? console.out_failure() : std::string();
        console.errors << program_name << ": standard output: " << (why.empty() ? not_every_byte : why) << "\n";
        status = export_some_failed;
    }
    console.errors.flush();
    return status;
}

}  // namespace

int run_export(const std::vector<std::string>& arguments, const export_console& console, const export_files& files) {
    const parsed p = parse(arguments);
    if (!p.error.empty()) {
        console.errors << program_name << ": " << p.error << "\n" << try_help;
        console.errors.flush();
        return export_usage_error;
    }
    if (p.given.help) {
        console.out << usage_text();
        return finish(console, export_all_written);
    }
    if (p.given.version) {
        console.out << program_name << " " << FRAMIX_VERSION << "\n";
        return finish(console, export_all_written);
    }
    options given = p.given;
    if (!given.threads) given.threads = static_cast<int>(std::clamp<unsigned>(std::thread::hardware_concurrency(), fewest_threads, most_threads));
    run r{given, console, files, given.names.value_or(console.handheld)};
    // Only a format that deflates costs enough to be worth the threads.
    if (given.format->deflates && !given.list && *given.threads > 1) r.workers = start_png_workers(static_cast<unsigned>(*given.threads));
    if (files.keep_database && !p.given.list)
        for (const std::string& database : p.given.databases) files.keep_database(database);
    bool all = true;
    for (const std::string& database : p.given.databases) all = take_database(r, database) && all;
    all = finish_zip(r) && all;
    return finish(console, all ? export_all_written : export_some_failed);
}

}  // namespace framix
