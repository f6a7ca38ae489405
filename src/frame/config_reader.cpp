// config_reader.cpp - configuration file reading, line dispatch, includes.

#include "frame/config_reader.h"

#include <cstdio>
#include <new>

#include "common/config_line.h"
#include "common/config_values.h"
#include "common/limits.h"
#include "frame/config_keywords.h"
#include "frame/frame_limits.h"

namespace qv {

// Reads a configuration file line by line and hands each line to the handler of its keyword. An
// Include line leads from its handler back into readconfigfile, so nested files share one
// ConfigReader, with its target configuration and its chain of open files.
void ConfigLine::Warn(const char *message) const { configwarn(message, number, file); }

void ApplyConfigLine(ConfigReader &reader, std::string_view text, long number,
                     const std::string &file) {
    if (IsConfigSkipLine(text)) return;
    WordSplit split = SplitFirstWord(text);
    ConfigLine line{reader, reader.config, number, file};
    const ConfigKeyword *keyword = FindConfigKeyword(split.word);
    if (keyword == nullptr) {
        line.Warn("unknown keyword");
        return;
    }
    // Running out of memory costs only this line. For an Include line that covers the nested file
    // too: an exception while reading it unwinds to here, and the outer file goes on.
    try {
        keyword->handler(line, split.rest);
    } catch (const std::bad_alloc &) {
        line.Warn("out of memory");
    }
}

bool readconfigfile(ConfigReader &reader, std::string_view fileName) {
    std::string path = PathInProgramDir(fileName, reader.programDir, kMaxPath);
    FileId id;
    std::FILE *file = OpenConfigFile(path, id);
    if (file == nullptr) {
        std::fprintf(stderr, "Error: can't read %s\n", path.c_str());
        return false;
    }
    // The file is closed and leaves the include chain however reading ends.
    struct OpenFile {
        ConfigReader &reader;
        std::FILE *file;
        ~OpenFile() {
            reader.chain.Leave();
            std::fclose(file);
        }
    };
    // Entered before the guard exists, because the guard's destructor calls Leave and each Leave
    // needs its Enter.
    reader.chain.Enter(id);
    OpenFile open{reader, file};
    ConfigLineReader lines(file, kMaxConfigLine);
    std::string text;
    while (lines.Next(text)) ApplyConfigLine(reader, text, lines.LineNumber(), path);
    return true;
}

void IncludeKeyword(ConfigLine &line, std::string_view text) {
    ConfigReader &reader = line.reader;
    if (!reader.readIncludes) return;
    if (reader.chain.IncludeDepth() >= static_cast<size_t>(kMaxIncludeDepth)) {
        line.Warn("Include nested too deeply, file not read");
        return;
    }
    if (reader.chain.IsOpen(PathInProgramDir(text, reader.programDir, kMaxPath))) {
        line.Warn("Include loop, file already being read");
        return;
    }
    // The result is dropped: an include file that cannot be opened has printed its error, and the
    // outer file continues.
    readconfigfile(reader, text);
}

}  // namespace qv
