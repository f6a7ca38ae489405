// import_counters.h - ImportCounters: the statistics counters of one
// message file and of a whole import run.  The import raises most of them;
// the mailing lists raise the reply counter.

#pragma once

namespace qv {

// The twelve statistics counters of a message file and of the run.
struct ImportCounters {
    long messages = 0;
    long mail = 0;
    long news = 0;
    long lists = 0;
    long junk = 0;
    long personal = 0;
    long ownOrg = 0;
    long files = 0;
    long ignTxt = 0;
    long listMsg = 0;
    long listCmd = 0;
    long reply = 0;

    void Add(const ImportCounters &other);
};

}  // namespace qv
