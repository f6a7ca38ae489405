// import_counters.cpp - adding up the import's statistics counters.

#include "frame/import_counters.h"

namespace qv {

void ImportCounters::Add(const ImportCounters &o) {
    messages += o.messages;
    mail += o.mail;
    news += o.news;
    lists += o.lists;
    junk += o.junk;
    personal += o.personal;
    ownOrg += o.ownOrg;
    files += o.files;
    ignTxt += o.ignTxt;
    listMsg += o.listMsg;
    listCmd += o.listCmd;
    reply += o.reply;
}

}  // namespace qv
