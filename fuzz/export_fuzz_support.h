// export_fuzz_support.h - one export context for the export's fuzz
// targets: a gateway run whose SOUP folder is a private temporary folder,
// reply messages gathered in one file that is emptied before every input,
// and a stream over the input's bytes.

#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "export/export_context.h"
#include "export/fido_stream.h"
#include "frame/config_reader.h"

namespace qvfuzz {

struct ExportFixture {
    // `charsets`: the node transcodes (FidoCharSet CP866, a UTF-8 area).
    explicit ExportFixture(bool charsets = false) {
        char folder[] = "/tmp/qvfuzz.XXXXXX";
        if (mkdtemp(folder)) dir = std::string(folder) + "/";
        qv::ConfigReader reader{run.config, "/prog/", {}};
        long n = 0;
        for (const std::string &line :
             std::vector<std::string>{"FidoAddr 2:292/854", "AddrMap 2:292/854.1 joe@example.com Joe Sample",
              "SeparateMSG No", "MapFidoOrg Yes", "Route 2:292/900 gate@bridge.example pw",
              "AreaMap FIDO.TEST alt.test", "Alias a@b.example Alias Name",
              "CharSetMap IBMPC#2 ibm437", "SoupDir " + dir, "TempDir " + dir})
            qv::ApplyConfigLine(reader, line, ++n, "fuzz.cfg");
        if (charsets) {
            qv::ApplyConfigLine(reader, "FidoCharSet CP866", ++n, "fuzz.cfg");
            qv::ApplyConfigLine(reader, "AreaCharSet FIDO.TEST UTF-8", ++n, "fuzz.cfg");
        }
        run.config.ExportMaxTo = 3;
        run.config.ExportMaxXPost = 3;
        run.options.test = true;  // the ledger queues nothing
    }
    ~ExportFixture() {
        context.reset();
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    // A fresh context and an empty reply file for each input.
    qv::ExportContext &Fresh() {
        for (qv::ReplyFileState &state : run.replies) {
            if (!state.tempName.empty()) unlink(state.tempName.c_str());
            state = {};
        }
        context = std::make_unique<qv::ExportContext>(run, lists);
        return *context;
    }
    std::string dir;
    qv::GatewayRun run;
    qv::ExportListHooks lists{run.lists, run.log};
    std::unique_ptr<qv::ExportContext> context;
};

// The input in a temporary file, read through a FidoStream.
struct InputStream {
    InputStream(const uint8_t *data, size_t size) : file(std::tmpfile()) {
        if (file && size) std::fwrite(data, 1, size, file);
        if (file) {
            std::fflush(file);
            std::rewind(file);
            stream = std::make_unique<qv::FidoStream>(fileno(file));
        }
    }
    ~InputStream() {
        if (file) std::fclose(file);
    }
    std::FILE *file;
    std::unique_ptr<qv::FidoStream> stream;
};

}  // namespace qvfuzz
