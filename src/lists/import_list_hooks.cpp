// import_list_hooks.cpp - the default of the import's list seam: no list.

#include "lists/import_list_hooks.h"

namespace qv {

int ImportListHooks::ListForAddress(std::string_view) { return -1; }

std::string ImportListHooks::ListArea(int) { return {}; }

void ImportListHooks::Command(int, ListCommand, const ImportMessage &, ImportCounters &) {}

bool ImportListHooks::Distribute(int, int, int64_t, int64_t, ImportMessage &, ImportCounters &) {
    return true;
}

bool ImportListHooks::FinishFile(ImportCounters &) { return true; }

}  // namespace qv
