// import_soup_fuzz.cpp - the whole import of a SOUP packet with one message
// file: the first byte picks the format letter and the settings (split
// limit, quote addressing, StripKludges, MaxPKTSize), the rest is the
// message file.  Any input must be imported, skipped or renamed without a
// crash, an overflow or a packet left under its temporary name.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "frame/gateway_run.h"
#include "import/import_soup.h"

namespace {

namespace fs = std::filesystem;

const fs::path &WorkDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("qv_import_fuzz." + std::to_string(getpid()));
        fs::create_directories(d / "soup");
        fs::create_directories(d / "in");
        return d;
    }();
    return dir;
}

void Write(const fs::path &path, const uint8_t *data, size_t size) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const fs::path &dir = WorkDir();
    static const char kFormats[] = "umMbB";
    uint8_t choice = data[0];
    char format = kFormats[(choice & 0x07) % 5];
    std::string areas = std::string("00000001\t") + (choice & 0x08 ? "comp.test" : "Email") + "\t" +
                        format + (choice & 0x10 ? "n" : "") + "\n";
    Write(dir / "soup" / "AREAS", reinterpret_cast<const uint8_t *>(areas.data()), areas.size());
    Write(dir / "soup" / "00000001.MSG", data + 1, size - 1);

    qv::GatewayRun run;
    qv::GatewayConfig &c = run.config;
    c.FidoAddr = {2, 292, 1, 0};
    c.AddrMap.push_back({{2, 292, 100, 0}, "uucp@example.net", "", "Sysop"});
    c.InboundDir = (dir / "in").string() + "/";
    c.DecodeDir = c.InboundDir;
    c.SoupDir = (dir / "soup").string() + "/";
    c.ImportLimit = choice & 0x20 ? 700 : 0;
    c.MaxPKTSize = choice & 0x40 ? 3 : 0;
    c.QuoteTo = true;
    c.QuoteChar.push_back({'>', 0, 5, 0, 3});
    c.QuoteMask = {"wrote:"};
    c.StripKludgesNews = choice & 0x80 ? qv::StripKludgesKind::Some : qv::StripKludgesKind::No;
    c.AttachMail = qv::AttachAction::Kill;
    c.MailingList.push_back({"LIST", "l@lists.org", "", "lists.org", "-- ", ""});
    qv::ImportSoup(run);

    for (const auto &entry : fs::directory_iterator(dir / "in")) {
        if (entry.path().extension() == ".QVT") std::abort();  // half a packet left behind
        fs::remove(entry.path());
    }
    for (const auto &entry : fs::directory_iterator(dir / "soup")) fs::remove(entry.path());
    return 0;
}
