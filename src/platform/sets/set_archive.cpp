// A set file read and written with libzip.
#include "platform/sets/set_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace qset {

namespace {

// Copies the message before zip_error_fini, which releases the error's storage. The error is
// finished after this call, so a caller must not finish or read it again.
std::string zip_why(zip_error_t *err) {
    std::string why = zip_error_strerror(err);
    zip_error_fini(err);
    return why;
}

// The entries as libzip lists them, for the rules to judge.
std::vector<EntryInfo> list_entries(zip_t *za) {
    std::vector<EntryInfo> entries;
    zip_int64_t n = zip_get_num_entries(za, 0);
    // If libzip reports a negative count, the loop does not run and the list is empty, which
    // plan_entries then reports as missing files.
    for (zip_int64_t i = 0; i < n; i++) {
        EntryInfo e;
        auto index = static_cast<zip_uint64_t>(i);
        // The raw flag asks for the stored name bytes without conversion, so name_fault judges
        // what the archive really holds. A null name becomes empty, which name_fault refuses.
        const char *name = zip_get_name(za, index, ZIP_FL_ENC_RAW);
        e.name = name ? name : "";
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, index, ZIP_FL_ENC_RAW, &st) == 0) {
            if (st.valid & ZIP_STAT_SIZE) e.size = st.size;
            // Only stored or deflated entries count as readable. A method libzip does not report
            // counts as unknown, while a missing encryption field counts as not encrypted.
            bool known = (st.valid & ZIP_STAT_COMP_METHOD) &&
                         (st.comp_method == ZIP_CM_STORE || st.comp_method == ZIP_CM_DEFLATE);
            bool plain =
                !(st.valid & ZIP_STAT_ENCRYPTION_METHOD) || st.encryption_method == ZIP_EM_NONE;
            e.readable = known && plain;
        } else {
            e.readable = false;
        }
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) == 0 &&
            opsys == ZIP_OPSYS_UNIX) {
            // With Unix attributes the file mode sits in the upper 16 bits. Masking with 0170000
            // leaves the file type: 0120000 is a symbolic link and 0040000 a directory. For
            // example, a mode of 0120777 masks to 0120000 and marks a link.
            unsigned type = (attributes >> 16) & 0170000;
            e.link = type == 0120000;
            e.folder = type == 0040000;
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

// Inflates one entry, never more than max bytes of it.
bool inflate_entry(zip_t *za, int index, std::size_t max, Bytes &out, std::string &why) {
    // The size seen by plan_entries is only what the archive declares, so the limit is applied
    // again here to the bytes that really come out.
    zip_file_t *f = zip_fopen_index(za, static_cast<zip_uint64_t>(index), 0);
    if (!f) {
        why = std::string("cannot be inflated (") + zip_strerror(za) + ")";
        return false;
    }
    // The one spare byte tells an entry of exactly max bytes from a longer one. With max 4096, an
    // entry of 4096 bytes leaves room for one more read, which returns 0, and passes; a longer one
    // fills all 4097 bytes and is refused.
    out.assign(max + 1, 0);
    std::size_t got = 0;
    while (got < out.size()) {
        zip_int64_t n = zip_fread(f, out.data() + got, out.size() - got);
        if (n < 0) {
            // The message belongs to the open entry, so it is copied before zip_fclose releases
            // it.
            why = std::string("is damaged (") + zip_file_strerror(f) + ")";
            zip_fclose(f);
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    zip_fclose(f);
    if (got > max) {
        why = "inflates to more than " + std::to_string(max) +
              " bytes, the most the game reads of it";
        return false;
    }
    out.resize(got);
    return true;
}

// The title a set without one gets: its file's name, cut at a whole
// character to the longest title.
std::string title_from(const std::string &label) {
    // The result serves as parse_manifest's default title and must pass manifest_fault there,
    // hence the length cut and the replaced control characters.
    std::string t = set_file_stem(label);
    if (t.size() > kTitleMax) {
        // t[cut] is the first byte to be dropped. While it is a UTF-8 continuation byte the cut
        // would split a character, so it moves back. A two-byte character at offsets 79 and 80
        // moves the cut from 80 to 79 and is dropped whole.
        std::size_t cut = kTitleMax;
        while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) cut--;
        t.resize(cut);
    }
    for (char &c : t)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
    return t;
}

}  // namespace

std::string set_file_stem(const std::string &path) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    const std::string ending = ".quadrelle";
    // The strict comparison leaves a file called just ".quadrelle" with its name rather than an
    // empty one. The ending matches in any ASCII case, so "Birds.QUADRELLE" gives "Birds".
    if (name.size() > ending.size()) {
        std::string tail = name.substr(name.size() - ending.size());
        for (char &c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (tail == ending) name.resize(name.size() - ending.size());
    }
    return name;
}

// Works in stages: open the archive, plan its entries, parse the manifest, inflate the data files.
// A stage runs only if the earlier ones left no error, and the result holds either a set or at
// least one error, never both.
ReadResult read_set(const Bytes &archive, const std::string &label) {
    ReadResult r;
    if (archive.size() > kSetFileMax) {
        r.errors.push_back(label + ": is larger than " + std::to_string(kSetFileMax) +
                           " bytes, the most a set file may be");
        return r;
    }
    zip_error_t err;
    zip_error_init(&err);
    // The 0 leaves the bytes owned by the caller; libzip only points into them. The archive must
    // therefore stay alive until zip_discard below.
    zip_source_t *src = zip_source_buffer_create(archive.data(), archive.size(), 0, &err);
    if (!src) {
        r.errors.push_back(label + ": cannot be read (" + zip_why(&err) + ")");
        return r;
    }
    zip_t *za = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!za) {
        // A failed open does not take over the source, so it is freed here. After a successful
        // open it belongs to za.
        zip_source_free(src);
        r.errors.push_back(label +
                           ": is no set file: not a zip archive, or a damaged or cut one (" +
                           zip_why(&err) + ")");
        return r;
    }
    zip_error_fini(&err);
    EntryPlan plan;
    // The planning faults are all reported together, whereas the later stages stop at their first
    // fault.
    for (const std::string &fault : plan_entries(list_entries(za), plan))
        r.errors.push_back(label + ": " + fault);
    SetContent set;
    std::string why;
    // The plan's indexes may still be -1 when there are faults, so nothing is inflated unless the
    // plan came back without any.
    if (r.errors.empty()) {
        Bytes text;
        // Either call may fail and both put their reason in why, so one message serves for both.
        // The text is parsed only if it was inflated.
        if (!inflate_entry(za, plan.manifest, kManifestMax, text, why) ||
            !parse_manifest(
                std::string_view(reinterpret_cast<const char *>(text.data()), text.size()),
                set.manifest, why, title_from(label)))
            r.errors.push_back(label + ": " + kManifestName + ": " + why);
    }
    for (std::size_t k = 0; r.errors.empty() && k < kDataFiles.size(); k++)
        if (!inflate_entry(za, plan.data[k], kDataFiles[k].max, set.data[k], why))
            r.errors.push_back(label + ": " + kDataFiles[k].name + ": " + why);
    zip_discard(za);  // frees the source too
    // The set is handed over only at the very end, so a caller never sees a partly filled one.
    if (r.errors.empty()) r.set = std::move(set);
    return r;
}

ReadResult read_set_file(const std::string &path) {
    ReadResult r;
    auto fail = [&](const std::string &why) {
        r.errors.push_back(path + ": " + why);
        return r;
    };
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and O_NOCTTY
    // keeps a terminal from becoming the controlling one. The type check follows on the open
    // descriptor, so it concerns the same file that is then read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(std::string("cannot be read (") + std::strerror(errno) + ")");
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // st starts zeroed, so if fstat itself failed this is false and the general message is
        // used.
        bool dir = S_ISDIR(st.st_mode);
        ::close(fd);
        return fail(dir ? "is a folder, not a set file" : "cannot be read (not a regular file)");
    }
    // One byte more than the reported size lets the end of the file be seen without growing the
    // buffer: a 1000-byte file fills 1000 of 1001 bytes and the next read returns 0. The cap keeps
    // a huge file from causing a huge allocation.
    Bytes data(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), kSetFileMax) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == data.size()) {
            // A full buffer of kSetFileMax + 1 bytes proves the file too large. Reading stops and
            // read_set gives the message. A smaller full buffer means the file grew since fstat,
            // so it is doubled up to that cap.
            if (data.size() > kSetFileMax) break;
            data.resize(std::min(kSetFileMax + 1, data.size() * 2));
        }
        ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close may change errno, so it is saved first.
            int e = errno;
            ::close(fd);
            return fail(std::string("cannot be read (") + std::strerror(e) + ")");
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    data.resize(got);
    return read_set(data, path);
}

bool write_set(const SetContent &set, Bytes &archive, std::string &why) {
    // This is the check parse_manifest ends with, made before any archive is begun.
    why = manifest_fault(set.manifest);
    if (!why.empty()) {
        why = std::string(kManifestName) + ": " + why;
        return false;
    }
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t *out = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!out) {
        why = zip_why(&err);
        return false;
    }
    // Takes a second reference to the output source. zip_close uses up the archive's own, and
    // without this one the finished bytes would be gone before they could be read back.
    zip_source_keep(out);
    zip_t *za = zip_open_from_source(out, ZIP_TRUNCATE, &err);
    if (!za) {
        // Nothing took over the source, so both references, the original and the kept one, are
        // released.
        zip_source_free(out);
        zip_source_free(out);
        why = zip_why(&err);
        return false;
    }
    zip_error_fini(&err);
    // 1980-01-01 00:00, the first time a zip entry can have, in local time:
    // libzip stores local time, so the bytes are the same in any time zone.
    std::tm first{};
    first.tm_year = 80;
    first.tm_mday = 1;
    // A negative value lets mktime work out whether daylight saving applies.
    first.tm_isdst = -1;
    std::time_t when = std::mktime(&first);
    // libzip does not copy the buffers given to it and reads them in zip_close, so this string and
    // the set's data must live until then.
    const std::string manifest = manifest_text(set.manifest);
    struct Entry {
        const char *name;
        const void *data;
        std::size_t size;
        bool stored;
    };
    // The order here is the order in the archive, so mimetype must stay first.
    std::vector<Entry> entries = {{kMimeTypeName, kMimeType, std::strlen(kMimeType), true},
                                  {kManifestName, manifest.data(), manifest.size(), false}};
    for (std::size_t k = 0; k < kDataFiles.size(); k++)
        entries.push_back({kDataFiles[k].name, set.data[k].data(), set.data[k].size(), false});
    bool ok = true;
    for (const Entry &e : entries) {
        zip_source_t *s = zip_source_buffer(za, e.data, e.size, 0);
        zip_int64_t i = s ? zip_file_add(za, e.name, s, ZIP_FL_ENC_UTF_8) : -1;
        if (i < 0) {
            // zip_file_add takes over the source only when it succeeds; otherwise it is still ours
            // to free.
            if (s) zip_source_free(s);
            ok = false;
            break;
        }
        auto index = static_cast<zip_uint64_t>(i);
        // Besides the method (compression level 9 when deflated), each entry gets the fixed time
        // and the mode of a regular file with 0644 permissions. Leaving out the time would make
        // the bytes vary from run to run.
        if (zip_set_file_compression(za, index, e.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     e.stored ? 0 : 9) != 0 ||
            zip_file_set_mtime(za, index, when, 0) != 0 ||
            zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, 0100644u << 16) != 0) {
            ok = false;
            break;
        }
    }
    // zip_close does the actual compressing and writing, and is skipped if adding an entry failed.
    // On failure za still exists, so its message is copied before zip_discard, and then the kept
    // reference is freed.
    if (!ok || zip_close(za) != 0) {
        why = zip_strerror(za);
        zip_discard(za);
        zip_source_free(out);
        return false;
    }
    // The caller's archive is untouched by any failure before this point.
    archive.clear();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(out, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        zip_source_open(out) != 0) {
        why = "the archive made cannot be read back";
        zip_source_free(out);
        return false;
    }
    archive.resize(st.size);
    zip_int64_t n = zip_source_read(out, archive.data(), archive.size());
    zip_source_close(out);
    zip_source_free(out);
    // A short read counts as a failure, so success means the whole archive was copied.
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) {
        why = "the archive made cannot be read back";
        return false;
    }
    return true;
}

}  // namespace qset
