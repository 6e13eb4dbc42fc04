// Archives for the set file's tests.
#include "set_zip.h"

#include <zip.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

// Builds an archive in a memory buffer through libzip and hands it back as a string of bytes.
// rename_entry and set_inflated_size take such a string by value and overwrite fields inside its
// headers, found through each_header. Neither changes the archive's length, so the offsets stored
// in it still hold. slurp and put carry bytes between strings and disk.
std::string make_zip(const std::vector<zip_entry> &entries) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t *out = zip_source_buffer_create(nullptr, 0, 0, &err);
    // The archive takes over one reference to the buffer and zip_close drops it; this second one
    // keeps the bytes readable until zip_source_free.
    zip_source_keep(out);
    zip_t *za = zip_open_from_source(out, ZIP_TRUNCATE, &err);
    if (!za) throw std::runtime_error("libzip cannot make an archive");
    for (const zip_entry &e : entries) {
        // The last argument, 0, leaves the data with the caller: libzip reads it as late as
        // zip_close, so entries must live until then.
        zip_source_t *s = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
        zip_int64_t i = zip_file_add(za, e.name.c_str(), s, ZIP_FL_ENC_RAW);
        if (i < 0) throw std::runtime_error("libzip refuses the entry " + e.name);
        auto index = static_cast<zip_uint64_t>(i);
        zip_set_file_compression(za, index, e.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        // Unix keeps the mode in the upper 16 bits of the attributes.
        zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, e.mode << 16);
    }
    if (zip_close(za) != 0) throw std::runtime_error("libzip cannot close the archive");
    zip_stat_t st;
    zip_source_stat(out, &st);
    std::string bytes(st.size, '\0');
    zip_source_open(out);
    zip_source_read(out, bytes.data(), bytes.size());
    zip_source_close(out);
    zip_source_free(out);
    return bytes;
}

std::vector<zip_entry> small_set() {
    return {{"mimetype", "application/x-quadrelle-set", true},
            {"manifest.txt", "format: 1\ntitle: Small\n"},
            {"ques.db", "q"},
            {"quesph.db", "q"},
            {"picture.ndx", "n"},
            {"picture.db", "p"},
            {"fillin.db", "f"}};
}

namespace {

// Each place a header names the entry: the offset of the name and of the
// header (local "PK\3\4", central "PK\1\2").
template <class F>
void each_header(std::string &zip, const std::string &name, F f) {
    for (const char *sig : {"PK\x03\x04", "PK\x01\x02"}) {
        // The fixed part before the name is 30 bytes in a local header, 46 in a central one.
        size_t name_at = sig[2] == 3 ? 30 : 46;
        for (size_t at = zip.find(sig); at != std::string::npos; at = zip.find(sig, at + 4)) {
            // Later matches lie further on, so none of them could fit either.
            if (at + name_at + name.size() > zip.size()) break;
            if (zip.compare(at + name_at, name.size(), name) == 0) f(at, name_at, sig[2] == 3);
        }
    }
}

void put32(std::string &zip, size_t at, unsigned v) {
    for (int i = 0; i < 4; i++) zip[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

}  // namespace

std::string rename_entry(std::string zip, const std::string &from, const std::string &to) {
    if (from.size() != to.size()) throw std::logic_error("names of different lengths");
    each_header(zip, from, [&](size_t at, size_t name_at, bool) {
        zip.replace(at + name_at, from.size(), to);
    });
    return zip;
}

std::string set_inflated_size(std::string zip, const std::string &name, unsigned size) {
    each_header(zip, name,
                [&](size_t at, size_t, bool local) { put32(zip, at + (local ? 22 : 24), size); });
    return zip;
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const std::string &path, const std::string &bytes) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}
