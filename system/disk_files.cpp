// The real file system behind the dialogue.
#include "disk_files.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>

#include "database_file.h"
#include "output_file.h"

namespace framix {
namespace {

bool close_output(std::streambuf& file) { return static_cast<output_file&>(file).close(); }

// An output that already existed is written only when it is surely another file than the
// database; when either identity is unknown it may be the database, and stays untouched.
bool may_write_over(int descriptor, const database_identity& database) {
    const auto output = identity_of(descriptor);
    return output && database && surely_different(*output, *database);
}

}  // namespace

std::unique_ptr<std::streambuf> open_disk_database(const std::string& name, database_identity& identity) {
    const int descriptor = open_database_file(name);
    if (descriptor < 0) return nullptr;
    identity = identity_of(descriptor);
    return std::make_unique<database_file>(descriptor);
}

bool close_disk_database(std::streambuf& file) { return static_cast<database_file&>(file).close(); }

std::optional<std::int64_t> disk_database_modified(std::streambuf& file) {
    return modification_time(static_cast<database_file&>(file).descriptor());
}

// Opened first, then checked, then emptied: the file checked is the file written, whatever the
// name reaches by the time it is opened.
disk_output create_disk_output(const std::string& name, const database_identity& database) {
    const opened_output out = open_output_file(name);
    if (out.descriptor < 0) return {nullptr, last_failure()};
    // A file this open created is new and empty; only one that was there is checked and emptied.
    if (!out.created) {
        if (!may_write_over(out.descriptor, database)) {
            close_descriptor(out.descriptor);
            return {nullptr, "Is the database being read, or cannot be told from it"};
        }
        if (!empty_file(out.descriptor)) {
            disk_output refused{nullptr, last_failure()};
            close_descriptor(out.descriptor);
            return refused;
        }
    }
    return {std::make_unique<output_file>(out.descriptor), {}};
}

output_files disk_outputs(std::shared_ptr<const database_identity> database) {
    output_files files;
    files.create = [database](const std::string& name) { return create_disk_output(name, *database).file; };
    files.close = close_output;
    return files;
}

namespace {

constexpr const char* database_refused = "Is a database of this run, or cannot be told from one";
constexpr const char* written_refused = "Was written by this run already, for another picture";

// The files of no name made ahead of their names (on the PNGs' workers) and not yet closed:
// each holds a descriptor until its turn, and a second one a moment as its bytes are sent on, so
// no more are made than a quarter of what the process may hold open, half of it left to the
// databases, the folders and the files made in their turn.
std::atomic<std::size_t> unnamed_descriptors{0};
constexpr std::size_t descriptors_per_file_ahead = 4;

// How many files of no name may be held ahead at once, as the process's limit stands when a
// folder is opened.
std::size_t most_files_ahead() {
    const std::optional<std::size_t> limit = descriptor_limit();
    return limit ? *limit / descriptors_per_file_ahead : SIZE_MAX;
}

bool reserve_unnamed_descriptor(std::size_t most) {
    if (unnamed_descriptors.fetch_add(1) < most) return true;
    unnamed_descriptors.fetch_sub(1);
    return false;
}

void release_unnamed_descriptor() { unnamed_descriptors.fetch_sub(1); }

// A picture as it is written: a file with no name, or a temporary file, in its folder until it
// is published.
class temporary_picture : public output_file {
public:
    temporary_picture(std::shared_ptr<const disk_folder> folder, temporary_output made, std::string name,
                      bool write_over, file_identity identity)
        : output_file(made.descriptor), folder_(std::move(folder)), made_(std::move(made)), name_(std::move(name)),
          write_over_(write_over), identity_(identity) {}
    ~temporary_picture() override {
        if (!done_) discard();
    }

    bool unnamed() const { return made_.name.empty(); }

    // The descriptor of a file with no name, for its last close: the picture holds it no more.
    int take_descriptor() {
        const int descriptor = made_.descriptor;
        made_.descriptor = -1;
        if (descriptor >= 0 && made_ahead_) release_unnamed_descriptor();
        return descriptor;
    }

    // The file closed and removed, however far it came (one with no name goes as it closes).
    void discard() {
        release();
        if (unnamed()) {
            if (const int descriptor = take_descriptor(); descriptor >= 0) close_descriptor(descriptor);
        } else {
            remove_temporary_file(folder_->handle, made_);
        }
        done_ = true;
    }

    // Flushed by the writer (on a worker, for a picture made ahead): what the system holds back
    // is sent on there too, so that naming it in its turn costs no more.
    int sync() override {
        if (output_file::sync() != 0) return -1;
        return send_held() ? 0 : -1;
    }

    // What the system holds back of a file with no name sent on, once after its last bytes.
    bool send_held() {
        if (!unnamed() || bytes_sent() == held_sent_) return failure().empty();
        held_sent_ = bytes_sent();
        if (!send_held_bytes(made_.descriptor)) note_failure();
        return failure().empty();
    }

    std::shared_ptr<const disk_folder> folder_;
    temporary_output made_;
    std::string name_;
    bool write_over_;
    file_identity identity_;
    bool done_ = false;
    std::uint64_t held_sent_ = 0;
    // Made by `create_unnamed_output`, and counted among the files of no name held open.
    bool made_ahead_ = false;
};

// Whether `id` may be one of those kept: it is, or it is of a format that cannot be told from
// some of them.
bool is_any_of(const file_identity& id, const kept_identities& kept) {
    if (kept.identities.count(id)) return true;
    const auto format = static_cast<std::size_t>(id.format);
    std::size_t total = 0;
    for (const std::size_t n : kept.of_format) total += n;
    return total > kept.of_format[format];
}

// Whether a picture may take `name`: nothing is there, or, with `write_over`, something that is
// surely neither a database of the run nor a file it wrote. What a link there points at does
// not count: the link is replaced, not followed.
bool may_take(folder_handle folder, const std::string& name, bool write_over, const kept_files& kept,
              std::string& failure, file_failure_kind& kind) {
    const std::optional<file_identity> there = identity_in_folder(folder, name);
    const auto refuse = [&](std::string why, file_failure_kind why_kind) {
        failure = std::move(why);
        kind = why_kind;
        return false;
    };
    if (!there) {
        if (last_failure_kind() == file_failure_kind::missing) return true;
        return refuse(last_failure(), last_failure_kind());
    }
    if (is_any_of(*there, kept.written)) return refuse(written_refused, file_failure_kind::other);
    if (!write_over) return failed_as_taken(), refuse(last_failure(), last_failure_kind());
    if (is_any_of(*there, kept.databases)) return refuse(database_refused, file_failure_kind::other);
    return true;
}

// Named so that no picture's name (INDEX-NAME.ext) is ever one, and so that a person who finds
// one left by a power cut knows what it is.
std::string temporary_name() {
    static std::mt19937_64 random{std::random_device{}()};
    constexpr char digits[] = "0123456789abcdef";
    std::string name = ".framix-";
    std::uint64_t bits = random();
    for (int i = 0; i < 16; ++i, bits >>= 4) name.push_back(digits[bits & 0xF]);
    return name + ".part";
}

// A new temporary file in `folder`, under another name where one is taken.
temporary_output create_temporary_picture(folder_handle folder) {
    constexpr int attempts = 16;
    temporary_output made;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        made = create_temporary_file(folder, temporary_name());
        if (made.descriptor >= 0 || last_failure_kind() != file_failure_kind::exists) break;
    }
    return made;
}

// The identity of the file just made, which the run keeps once it is named; where the system
// cannot tell it, the file goes again, a failure of no kind of its own.
std::optional<file_identity> identity_of_made(folder_handle folder, temporary_output& made, std::string& failure,
                                              file_failure_kind& kind) {
    const std::optional<file_identity> identity = identity_of(made.descriptor);
    if (identity) return identity;
    failure = last_failure();
    kind = file_failure_kind::other;
    if (made.name.empty())
        close_descriptor(made.descriptor);
    else
        remove_temporary_file(folder, made);
    return std::nullopt;
}

// The file with no name given `name`: a name that is taken is refused as `may_take` refuses it
// (a file of this run, or one there already). A close that fails once it has its name takes the
// name away again.
bool name_unnamed_picture(temporary_picture& picture, const std::string& name, const kept_files& kept,
                          std::string& failure, file_failure_kind& kind) {
    const disk_folder& folder = *picture.folder_;
    if (!name_unnamed_file(folder.handle, picture.made_.descriptor, name, folder.way)) {
        failure = last_failure();
        kind = last_failure_kind();
        if (kind == file_failure_kind::exists) may_take(folder.handle, name, false, kept, failure, kind);
        return false;
    }
    if (close_descriptor(picture.take_descriptor())) return true;
    failure = last_failure();
    kind = last_failure_kind();
    remove_name_of(folder.handle, name, picture.identity_);
    return false;
}

}  // namespace

void keep_identity(const file_identity& id, kept_identities& kept) {
    if (kept.identities.insert(id).second) ++kept.of_format[static_cast<std::size_t>(id.format)];
}

void keep_database(const std::string& name, kept_files& kept) {
    const int descriptor = open_database_file(name);
    if (descriptor < 0) return;
    if (const auto id = identity_of(descriptor)) keep_identity(*id, kept.databases);
    close_descriptor(descriptor);
}

std::shared_ptr<const disk_folder> open_disk_folder(const std::string& name, std::string& failure,
                                                    std::optional<file_making> way) {
    const folder_handle folder = open_output_folder(name);
    if (folder == no_folder) {
        failure = last_failure();
        return nullptr;
    }
    const file_making making = way ? *way : file_making_in(folder, temporary_name());
    return std::shared_ptr<const disk_folder>(new disk_folder{folder, making, most_files_ahead()},
                                              [](const disk_folder* f) {
                                                  close_folder(f->handle);
                                                  delete f;
                                              });
}

// Checked before a byte is written, so that a name that is taken costs no picture's work; the
// check that counts is the one the name is given by.
export_output create_export_output(std::shared_ptr<const disk_folder> folder, const std::string& name,
                                   bool write_over, const kept_files& kept) {
    export_output out;
    if (!may_take(folder->handle, name, write_over, kept, out.failure, out.kind)) return out;
    temporary_output made = !write_over && folder->way != file_making::renamed
                                ? temporary_output{create_unnamed_file(folder->handle), {}}
                                : create_temporary_picture(folder->handle);
    if (made.descriptor < 0) {
        out.failure = last_failure();
        out.kind = last_failure_kind();
        return out;
    }
    const std::optional<file_identity> identity = identity_of_made(folder->handle, made, out.failure, out.kind);
    if (!identity) return out;
    out.file = std::make_unique<temporary_picture>(std::move(folder), std::move(made), name, write_over, *identity);
    return out;
}

bool publish_disk_output(std::streambuf& file, kept_files& kept, std::string& failure, file_failure_kind& kind) {
    auto& picture = static_cast<temporary_picture&>(file);
    const auto fail = [&](std::string why, file_failure_kind why_kind) {
        picture.discard();
        failure = std::move(why);
        kind = why_kind;
        return false;
    };
    if (!picture.release() || !picture.send_held()) return fail(picture.failure(), picture.failure_kind());
    if (picture.unnamed()) {
        if (!name_unnamed_picture(picture, picture.name_, kept, failure, kind)) return fail(failure, kind);
    } else {
        const folder_handle folder = picture.folder_->handle;
        if (!may_take(folder, picture.name_, picture.write_over_, kept, failure, kind)) return fail(failure, kind);
        if (!publish_file(folder, picture.made_, picture.name_, picture.write_over_))
            return fail(last_failure(), last_failure_kind());
    }
    picture.done_ = true;
    keep_identity(picture.identity_, kept.written);
    return true;
}

std::unique_ptr<std::streambuf> create_unnamed_output(std::shared_ptr<const disk_folder> folder) {
    if (folder->way == file_making::renamed || !reserve_unnamed_descriptor(folder->most_ahead)) return nullptr;
    temporary_output made{create_unnamed_file(folder->handle), {}};
    std::string failure;
    file_failure_kind kind = file_failure_kind::other;
    const std::optional<file_identity> identity =
        made.descriptor < 0 ? std::nullopt : identity_of_made(folder->handle, made, failure, kind);
    if (!identity) {
        release_unnamed_descriptor();
        return nullptr;
    }
    auto picture =
        std::make_unique<temporary_picture>(std::move(folder), std::move(made), std::string(), false, *identity);
    picture->made_ahead_ = true;
    return picture;
}

bool name_disk_output(std::streambuf& file, const std::string& name, kept_files& kept, std::string& failure,
                      file_failure_kind& kind) {
    static_cast<temporary_picture&>(file).name_ = name;
    return publish_disk_output(file, kept, failure, kind);
}

}  // namespace framix
