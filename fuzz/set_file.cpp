// Fuzz target: the set file (NAME.quadrelle). The input is the archive;
// every fault is one line naming the file and stays short, nothing the
// game reads passes its most, and a set taken is written back and read
// again unchanged.
#include <string>

#include "fuzz_check.h"
#include "platform/sets/set_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qset::Bytes archive(data, data + size);
    qset::ReadResult r = qset::read_set(archive, "in.quadrelle");
    fuzz_expect(r.set.has_value() == r.errors.empty(), "a set with faults, or none without");
    for (const std::string &e : r.errors) {
        fuzz_expect(e.rfind("in.quadrelle: ", 0) == 0, "a fault that does not name the file");
        fuzz_expect(e.find('\n') == std::string::npos, "a fault of more than one line");
        fuzz_expect(e.size() < 400, "a fault of more than 400 bytes");
    }
    if (!r.set) return 0;
    for (size_t k = 0; k < qset::kDataFiles.size(); k++)
        fuzz_expect(r.set->data[k].size() <= qset::kDataFiles[k].max, "a file past its most");
    qset::Bytes again;
    std::string why;
    fuzz_expect(qset::write_set(*r.set, again, why), "a set taken cannot be written");
    qset::ReadResult back = qset::read_set(again, "in.quadrelle");
    fuzz_expect(back.set.has_value(), "a set written cannot be read");
    fuzz_expect(back.set->data == r.set->data, "the data files changed on the way");
    fuzz_expect(qset::manifest_text(back.set->manifest) == qset::manifest_text(r.set->manifest),
                "the manifest changed on the way");
    return 0;
}
