// scripted_server.cpp - the tests' scripted line server.

#include "support/scripted_server.h"

namespace qvtest {

// Listens on a loopback port and plays one session from a background thread. The constructor
// already binds the port, so Port() can be asked before Start; Serve then accepts, greets and
// passes each line to the script. `commands` and `texts` are filled by that thread without a lock,
// so read them after Join.
ScriptedServer::ScriptedServer(std::string greeting, Script script)
    : greeting_(std::move(greeting)), script_(std::move(script)) {
    listener_.Create();
    // Port 0 lets the system choose a free one; 0x7f000001 is 127.0.0.1.
    listener_.Passive(0, 1, 0x7f000001);
    listener_.ulTimeout = 30;
}

ScriptedServer::~ScriptedServer() { Join(); }

void ScriptedServer::Start() {
    thread_ = std::thread([this] { Serve(); });
}

void ScriptedServer::Join() {
    if (thread_.joinable()) thread_.join();
}

void ScriptedServer::Send(const std::string &text) {
    if (conn_) conn_->Send(text.data(), text.size());
}

bool ScriptedServer::ReadText(std::string &text) {
    text.clear();
    for (;;) {
        int n = conn_->RecvTeol();
        if (n <= 0) return false;
        std::string line(conn_->szOutBuf, static_cast<size_t>(n));
        if (line == ".\r\n") break;
        text += line;
    }
    texts.push_back(text);
    return true;
}

void ScriptedServer::Serve() {
    conn_ = listener_.Accept();
    if (!conn_) return;
    conn_->ulTimeout = 150;
    Send(greeting_);
    for (;;) {
        int n = conn_->RecvTeol(1);
        if (n <= 0) break;
        std::string command(conn_->szOutBuf, static_cast<size_t>(n));
        commands.push_back(command);
        if (script_(*this, command) == Hangup) break;
    }
    conn_->Close();
}

std::string WireText(const std::string &text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        // ".a\n" becomes "..a\r\n": the dot is doubled only at a line start.
        if (lineStart && c == '.') out += '.';
        if (c == '\n') out += '\r';
        out += c;
        lineStart = c == '\n';
    }
    return out;
}

}  // namespace qvtest
